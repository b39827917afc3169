/*
 * Finds the room-tone file that applies to a role or a line. A line is reduced to its role id, the
 * role is looked up in the session, and each step that fails falls back to the project's own file,
 * so callers get a path in every case but must be ready for it not to exist.
 */
#include "process/room_tone_files.hpp"

#include <string>
#include <system_error>

namespace dubdesk {

std::optional<std::string_view> room_tone_file_id(std::string_view name) {
  constexpr std::string_view kPrefix = "room-tone-";
  constexpr std::string_view kSuffix = ".wav";
  // Prefix and suffix take 14 bytes, which leaves an id of 1 to 80; "room-tone-.wav" is too short.
  if (name.size() < 15 || name.size() > 94) return std::nullopt;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string_view id =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  for (const char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-';
    if (!ok) return std::nullopt;
  }
  // A view into `name`, valid only while that text lives.
  return id;
}

std::filesystem::path role_room_tone(const std::filesystem::path& folder, const Json& session,
                                     std::string_view role) {
  const std::filesystem::path project_tone = folder / "room-tone.wav";
  if (role.empty() || !session.is_object()) return project_tone;
  const auto tones = session.find("tones");
  if (tones == session.end() || !tones->is_object()) return project_tone;
  const auto entry = tones->find(std::string(role));
  if (entry == tones->end() || !entry->is_string()) return project_tone;
  const std::string& name = entry->get_ref<const std::string&>();
  // The name is session data, so its form is checked before it is joined to the folder; one with a
  // slash or a second dot stops here.
  if (!room_tone_file_id(name)) return project_tone;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / name, ec)) return project_tone;
  return folder / name;
}

std::filesystem::path line_room_tone(const std::filesystem::path& folder, const Json& session,
                                     const Json& line) {
  // A line that is not an object takes the same way as one without a role.
  const auto role = line.is_object() ? line.find("roleId") : line.end();
  const bool has_role = role != line.end() && role->is_string();
  return role_room_tone(folder, session,
                        has_role ? std::string_view(role->get_ref<const std::string&>()) : "");
}

}  // namespace dubdesk
