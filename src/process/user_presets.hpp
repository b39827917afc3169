#pragma once
// The user's named recipes, for voices and for characters, kept in "presets.json" of the
// library folder so that every project of the library sees the same list.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/command/arg_decode.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/json/record_reader.hpp"
#include "library/studio.hpp"

namespace dubdesk {

inline constexpr std::size_t kMaxUserPresets = 200;
inline constexpr std::size_t kMaxPresetNameChars = 60;

enum class PresetKind { Voice, Character };

struct UserPreset {
  std::string name;
  PresetKind kind = PresetKind::Voice;
  Json fx;  // any value when read back; the complete current recipe once saved
};

// Strict: "name", "kind" and "fx" required, no other key, kind "voice" or "character".
Read<UserPreset> user_preset_from_value(const Json& value);
Json user_preset_to_value(const UserPreset& preset);

template <>
struct ArgDecoder<UserPreset> {
  static constexpr std::string_view kType = "UserPreset";
  static Decoded<UserPreset> decode(const Json& value);
};

// The stored list, empty when the library has no presets file; "library.notChosen",
// "file.unreadable" or "file.corrupt" ("file" "presets.json", "detail").
Result<Json> user_presets(const Studio& studio);

// Checks the list (at most 200; names 1 to 60 characters once trimmed; no kind and name
// twice), brings every recipe to its current complete form and replaces the file with it;
// gives the list as written.
Result<Json> save_user_presets(const Studio& studio, std::vector<UserPreset> list);

}  // namespace dubdesk
