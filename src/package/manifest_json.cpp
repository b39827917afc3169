/*
 * Builds the JSON form of a manifest and moves it to and from text and disk. Writing runs from
 * manifest_to_value through manifest_to_json to write_manifest_file; reading parses strictly and
 * hands the value to manifest_from_value. Neither direction applies validate_manifest, so a caller
 * that needs the rules checked must call it.
 */
#include "package/manifest_json.hpp"

#include <cmath>

#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace dubdesk {
namespace {

// Empty optionals are left out instead of written as null; the reader takes both as empty.
Json line_to_value(const ManifestLine& line) {
  Json value = {{"id", line.id}};
  if (line.role) value["role"] = *line.role;
  if (line.sent) value["sent"] = *line.sent;
  if (line.text) value["text"] = *line.text;
  if (line.window) value["window"] = Json::array({(*line.window)[0], (*line.window)[1]});
  return value;
}

Json take_to_value(const ManifestTake& take) {
  return {{"file", take.file}, {"chosen", take.chosen}, {"meta", take_meta_to_value(take.meta)}};
}

}  // namespace

Json manifest_to_value(const Manifest& m) {
  Json roles = Json::array();
  for (const ManifestRole& role : m.roles) roles.push_back(role_to_value(role));
  Json lines = Json::array();
  for (const ManifestLine& line : m.lines) lines.push_back(line_to_value(line));
  Json value = {{"format", m.format},
                {"kind", m.kind == PackageKind::Roles ? "roles" : "takes"},
                {"created", m.created},
                {"source",
                 {{"project", m.source.project}, {"uid", m.source.uid}, {"title", m.source.title}}},
                {"roles", std::move(roles)},
                {"lines", std::move(lines)}};
  if (m.preroll) {
    // JSON has no infinity or NaN, and the null written instead reads back as no pre-roll.
    value["preroll"] = std::isfinite(*m.preroll) ? Json(*m.preroll) : Json(nullptr);
  }
  value["picture"] = m.picture;
  value["bed"] = m.bed;
  if (m.author) value["author"] = *m.author;
  // A missing "takes" reads back as an empty list, so nothing is lost by leaving it out.
  if (!m.takes.empty()) {
    Json takes = Json::array();
    for (const ManifestTake& take : m.takes) takes.push_back(take_to_value(take));
    value["takes"] = std::move(takes);
  }
  value["all"] = m.all;
  value["roomTone"] = m.room_tone;
  return value;
}

Result<std::string> manifest_to_json(const Manifest& manifest) {
  auto text = json_text(manifest_to_value(manifest), JsonLayout::Pretty);
  if (!text) return Unexpected(error_from_json(text.error()));
  return std::move(*text);
}

Read<Manifest> manifest_from_json(std::string_view text) {
  auto value = json_parse(text, JsonReadOptions::strict());
  if (!value) return tl::unexpected(std::move(value).error());
  return manifest_from_value(*value);
}

Status write_manifest_file(const std::filesystem::path& path, const Manifest& manifest) {
  // The whole text is made before the file is touched, so a failed conversion leaves an earlier
  // file as it was.
  auto text = manifest_to_json(manifest);
  if (!text) return Unexpected(std::move(text).error());
  text->push_back('\n');
  return write_file_atomic(path, *text);
}

}  // namespace dubdesk
