/*
 * Chooses the roles that a package's room tone applies to and writes the tone into the project.
 * The script's role ids limit the choice to roles it knows, and adopt_room_tone then works under
 * the project guard: the dated file first, "room-tone.wav" if there is none, and last the entries
 * in session.json. That order matters, since an error midway can leave audio that no entry names
 * but not a new entry whose audio was never written.
 */
#include "exchange/import/room_tone_adoption.hpp"

#include <span>
#include <utility>

#include "audio_file/parse.hpp"
#include "core/files.hpp"
#include "core/json/script_line_ids.hpp"
#include "core/time_stamp.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// Works byte by byte, so the bytes of a non-ASCII letter drop out along with spaces, dots and
// slashes: "José 2" gives "Jos2". `most` counts the characters kept, not those read.
std::string ascii_alnum(std::string_view text, std::size_t most) {
  std::string out;
  for (char ch : text) {
    if (out.size() == most) break;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) out += ch;
  }
  return out;
}

}  // namespace

std::unordered_set<std::string> script_role_ids(const Json& script) {
  std::unordered_set<std::string> ids;
  if (!script.is_object()) return ids;
  const auto roles = script.find("roles");
  if (roles == script.end() || !roles->is_array()) return ids;
  for (const Json& role : *roles) insert_id(ids, role);
  return ids;
}

// A role the package added is passed over in the first loop, yet still gets in through the second
// when a picked line of the script has it and the script knows it.
std::set<std::string> room_tone_roles(const std::vector<ManifestRole>& roles, const std::unordered_set<std::string>& known,
                                      const std::vector<Pick>& picks, const std::map<std::string, const Json*>& lines) {
  std::set<std::string> out;
  for (const ManifestRole& role : roles) {
    if (!role.added && known.contains(role.id)) out.insert(role.id);
  }
  for (const Pick& pick : picks) {
    const auto line = lines.find(pick.line);
    if (line == lines.end() || !line->second->is_object()) continue;
    const auto role = line->second->find("roleId");
    if (role != line->second->end() && role->is_string() && known.contains(role->get<std::string>())) {
      out.insert(role->get<std::string>());
    }
  }
  return out;
}

// An author without one ASCII letter or digit is treated like no author, which avoids a doubled
// hyphen in the name.
std::string room_tone_file_name(const std::optional<std::string>& author, std::string_view timestamp) {
  const std::string who = author ? ascii_alnum(*author, 24) : std::string();
  return "room-tone-from" + (who.empty() ? std::string() : "-" + who) + "-" +
         ascii_alnum(timestamp, timestamp.size()) + ".wav";
}

Result<std::string> adopt_room_tone(ProjectRegistry& registry, std::string_view id, const fs::path& project,
                                    const std::string& bytes, const std::optional<std::string>& author,
                                    const std::set<std::string>& roles, const SteadyNow& now) {
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (auto checked = parse_wav(image); !checked) return Unexpected(std::move(checked).error());
  auto guard = wait_for_project_guard(registry, id, std::nullopt, now);
  if (!guard) return Unexpected(std::move(guard).error());
  const std::string dated = room_tone_file_name(author, utc_timestamp());
  if (auto written = write_file_atomic(project / dated, bytes); !written) return Unexpected(std::move(written).error());
  std::string result = "kept";
  std::error_code unseen;
  // An existing room tone is left as it is; the new one is then reached only by its dated name.
  if (!fs::exists(fs::status(project / "room-tone.wav", unseen))) {
    if (auto written = write_file_atomic(project / "room-tone.wav", bytes); !written) {
      return Unexpected(std::move(written).error());
    }
    result = "adopted";
  }
  if (roles.empty()) return result;

  // Held across both the read and the write of session.json, so that another holder of this lock
  // cannot change the file in between and have its change overwritten.
  auto lock = lock_project(project);
  if (!lock) return Unexpected(std::move(lock).error());
  const fs::path session_path = project / "session.json";
  auto loaded = load_json_file(session_path);
  if (!loaded) return Unexpected(std::move(loaded).error());
  Json session = *loaded ? std::move(**loaded) : Json::object();
  // A "tones" that is missing or of another type is replaced by an empty object, because the loop
  // below indexes it by role. Entries of roles outside the set stay.
  if (!session.contains("tones") || !session["tones"].is_object()) session["tones"] = Json::object();
  for (const std::string& role : roles) session["tones"][role] = dated;
  if (auto written = write_json_pretty(session_path, session); !written) return Unexpected(std::move(written).error());
  return result;
}

}  // namespace dubdesk
