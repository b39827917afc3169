#pragma once
// Room-tone files: the project's "room-tone.wav" and the role files "room-tone-<id>.wav"
// named in the session's "tones".
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

// The id of a role room-tone file name, or none: "room-tone-", the id and ".wav", 15 to 94
// bytes in all, the id made of ASCII letters, digits and "-".
std::optional<std::string_view> room_tone_file_id(std::string_view name);

// The role's own room-tone file when the session names one that exists as a regular file
// (and the role id is not empty); else the project's "room-tone.wav", existing or not.
std::filesystem::path role_room_tone(const std::filesystem::path& folder, const Json& session,
                                     std::string_view role);

// role_room_tone for the line's "roleId" (empty when it has none).
std::filesystem::path line_room_tone(const std::filesystem::path& folder, const Json& session,
                                     const Json& line);

}  // namespace dubdesk
