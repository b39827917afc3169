#pragma once
// The room tones that can fill the gaps of a mix's voice: the roles' own files, grouped by
// file, and the project's "room-tone.wav", with the key that changes when any of them does.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "mix/mix_manifest.hpp"

namespace dubdesk {

// A file shorter than this serves as no room tone.
inline constexpr double kMinRoomToneSeconds = 1.75;

struct RoomToneGroup {
  std::filesystem::path path;      // a role's room-tone file
  std::vector<std::string> roles;  // the roles that use it, in the order of the session's "tones"
  bool operator==(const RoomToneGroup&) const = default;
};

struct RoomTones {
  std::vector<RoomToneGroup> groups;  // in ascending path order
  std::optional<std::filesystem::path> project_tone;  // "room-tone.wav" when usable
  std::string hpf;  // the high-pass filter of the session's voice recipe
  // The stamp of "room-tone.wav", then per group "|" name ":" stamp ":" its roles joined by ",".
  std::string key;
  std::map<std::string, double> take_lufs;  // take file -> its loudness stored in the session
  bool operator==(const RoomTones&) const = default;
};

// None when no role file and no project tone is usable. A role whose tone resolves to the
// project's own file joins no group. Reads file headers only; never fails.
std::optional<RoomTones> gather_room_tones(const std::filesystem::path& folder,
                                           const Json& session, const MixManifest& clips);

}  // namespace dubdesk
