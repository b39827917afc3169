/*
 * Indexes the script's lines by id, then walks the takes of session.json and computes each missing
 * key from the matching line and the take's variant. The script comes from the caller, while
 * session.json is read and written here with the project's lock held from the read to the write.
 * An absent file, an absent takes object or nothing to fill ends in success without a write.
 */
#include "session/open_project_backfill.hpp"

#include <string>
#include <unordered_map>

#include "core/files.hpp"
#include "journal/index_by_id.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"
#include "takes/script_revision.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {

namespace {

std::unordered_map<std::string, Json> lines_by_id(const Json& script) {
  std::unordered_map<std::string, Json> index;
  if (!script.is_object()) return index;
  const auto lines = script.find("lines");
  if (lines == script.end() || !lines->is_array()) return index;
  for (const Json& line : *lines) index_by_id(index, line);
  return index;
}

// Fills in one take's key; false when the take is not one to fill.
bool fill_take(const std::string& file, Json& meta,
               const std::unordered_map<std::string, Json>& lines, std::uint64_t rev) {
  const auto take = parse_take_name(file);
  if (!take || !meta.is_object()) return false;
  const auto line = lines.find(std::string(take->line));
  if (line == lines.end()) return false;
  const auto key = meta.find("textKey");
  // A null key counts as missing, whereas any other value stays as it is.
  if (key != meta.end() && !key->is_null()) return false;
  const auto variant = meta.find("variant");
  // operator[] keeps a null key in its place and appends an absent one.
  meta["textKey"] =
      text_key(line->second, variant != meta.end() ? variant_from_value(*variant) : std::nullopt);
  // Only the member's absence is tested, so a stored revision is kept even when it is null.
  if (!meta.contains("rev")) meta["rev"] = rev;
  return true;
}

}  // namespace

Status backfill_take_text_keys(const std::filesystem::path& folder, const Json& script) {
  const auto lines = lines_by_id(script);
  const std::uint64_t rev = script_revision(script);
  auto held = lock_project(folder);
  if (!held) return Unexpected(std::move(held.error()));
  const std::filesystem::path path = folder / "session.json";
  auto document = load_json_file(path);
  if (!document) return Unexpected(std::move(document.error()));
  if (!*document) return {};
  Json& session = **document;
  const auto takes = session.find("takes");
  if (takes == session.end() || !takes->is_object()) return {};
  bool filled = false;
  // fill_take stands to the left of || so that it runs for every take; with the operands swapped,
  // the first filled take would short-circuit the rest.
  for (auto& [file, meta] : takes->items()) filled = fill_take(file, meta, lines, rev) || filled;
  if (!filled) return {};
  return write_json_pretty(path, session);
}

}  // namespace dubdesk
