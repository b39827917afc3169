/*
 * Loads and saves the list of named presets as one JSON array, and converts single presets between
 * JSON and UserPreset. Reading is strict about the record but takes "fx" as it stands; saving
 * validates the whole list, migrates each recipe and replaces the file. Both end in
 * presets_to_value, so callers get the same shape from a load as from a save.
 */
#include "process/user_presets.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/utf8_text.hpp"
#include "process/voice_recipe.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

namespace {

constexpr std::string_view kPresetsFile = "presets.json";
// The position carries the meaning: 0 is Voice and 1 is Character both when reading and when
// writing, so reordering would swap the kinds of stored presets.
constexpr std::array<std::string_view, 2> kPresetKinds = {"voice", "character"};

Json presets_to_value(const std::vector<UserPreset>& list) {
  Json out = Json::array();
  for (const UserPreset& preset : list) out.push_back(user_preset_to_value(preset));
  return out;
}

AppError presets_file_error(ErrorCode code, std::string detail) {
  return error_new(code).with_string("file", std::string(kPresetsFile)).with_detail(detail);
}

}  // namespace

Read<UserPreset> user_preset_from_value(const Json& value) {
  static constexpr std::array<Field<UserPreset>, 3> kFields = {{
      {"name", member<&UserPreset::name, read_text>},
      {"kind",
       [](UserPreset& preset, const Json& member) -> Read<void> {
         auto kind = read_variant(member, kPresetKinds);
         if (!kind) return tl::unexpected(std::move(kind.error()));
         preset.kind = *kind == 0 ? PresetKind::Voice : PresetKind::Character;
         return {};
       }},
      {"fx",
       [](UserPreset& preset, const Json& member) -> Read<void> {
         // Any JSON value is accepted here; save_user_presets later turns it into a full recipe.
         preset.fx = member;
         return {};
       }},
  }};
  return read_record<UserPreset>(value, "struct UserPreset", kFields);
}

Json user_preset_to_value(const UserPreset& preset) {
  Json out = Json::object();
  out["name"] = preset.name;
  out["kind"] = std::string(kPresetKinds[preset.kind == PresetKind::Voice ? 0 : 1]);
  out["fx"] = preset.fx;
  return out;
}

Decoded<UserPreset> ArgDecoder<UserPreset>::decode(const Json& value) {
  auto preset = user_preset_from_value(value);
  if (!preset) return tl::unexpected(json_error_text(preset.error()));
  return std::move(*preset);
}

Result<Json> user_presets(const Studio& studio) {
  auto library = library_dir(studio);
  if (!library) return Unexpected(std::move(library.error()));
  auto bytes = read_file_bytes(*library / kPresetsFile);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  // The outer result carries a read error, the inner empty value a missing file, which counts as
  // an empty list.
  if (!*bytes) return Json::array();
  auto parsed = json_parse(**bytes, JsonReadOptions::strict());
  if (!parsed) {
    return Unexpected(presets_file_error(ErrorCode::FileCorrupt, json_error_text(parsed.error())));
  }
  auto list = read_list<UserPreset>(*parsed, user_preset_from_value);
  if (!list) {
    return Unexpected(presets_file_error(ErrorCode::FileCorrupt, json_error_text(list.error())));
  }
  return presets_to_value(*list);
}

Result<Json> save_user_presets(const Studio& studio, std::vector<UserPreset> list) {
  // The checks run before the write, so a refused list leaves the stored file as it was.
  if (list.size() > kMaxUserPresets) {
    return Unexpected(error_new(ErrorCode::PresetTooMany).with_number("max", kMaxUserPresets));
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    UserPreset& preset = list[i];
    // Trimmed before the length check and the comparison, so "Warm " and "Warm" count as
    // duplicates and a name of blanks has length 0.
    preset.name = std::string(trim_white_space(preset.name));
    const std::size_t chars = char_count(preset.name);
    if (chars == 0 || chars > kMaxPresetNameChars) {
      return Unexpected(
          error_new(ErrorCode::PresetNameLength).with_number("max", kMaxPresetNameChars));
    }
    // Earlier names are already trimmed, and comparing with those alone covers each pair once. Two
    // presets may share a name when their kinds differ.
    for (std::size_t j = 0; j < i; ++j) {
      if (list[j].kind == preset.kind && list[j].name == preset.name) {
        return Unexpected(error_new(ErrorCode::PresetDuplicate).with_string("name", preset.name));
      }
    }
    // A preset whose "fx" is no object is not refused: migration gives it the default recipe.
    preset.fx = recipe_to_json(migrate_recipe(preset.fx));
  }
  auto library = library_dir(studio);
  if (!library) return Unexpected(std::move(library.error()));
  Json value = presets_to_value(list);
  if (auto written = write_json_pretty(*library / kPresetsFile, value); !written) {
    return Unexpected(std::move(written.error()));
  }
  return value;
}

}  // namespace dubdesk
