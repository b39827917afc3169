#pragma once
// A takes package's room tone made the project's: stored under a dated name that says
// whose it is, the project's own room tone when it has none yet, and the room tone of the
// package's roles and of the picked lines' roles in session.json's "tones".
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/import/import_options.hpp"
#include "package/manifest.hpp"
#include "project/project_guard_wait.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

// The "id" texts of the objects of the script's "roles".
std::unordered_set<std::string> script_role_ids(const Json& script);

// The roles the package carries (not those it added) and the roles of the picked lines,
// as far as the script knows them; sorted, each once. `lines` holds the script's lines by id.
std::set<std::string> room_tone_roles(const std::vector<ManifestRole>& roles, const std::unordered_set<std::string>& known,
                                      const std::vector<Pick>& picks, const std::map<std::string, const Json*>& lines);

// "room-tone-from[-<author>]-<stamp>.wav": the author's ASCII letters and digits (the
// first 24), the UTC time without separators.
std::string room_tone_file_name(const std::optional<std::string>& author, std::string_view timestamp);

// "adopted" when the bytes became the project's "room-tone.wav" too, "kept" when it had
// one. The WAV reader's error before anything is written; the busy guard's ("project.busy"
// after 5 s by `now`); the writers' errors; session.json's read errors and refusal of a
// document that is no object; "internal" "poisoned lock".
Result<std::string> adopt_room_tone(ProjectRegistry& registry, std::string_view id,
                                    const std::filesystem::path& project, const std::string& bytes,
                                    const std::optional<std::string>& author, const std::set<std::string>& roles,
                                    const SteadyNow& now = std::chrono::steady_clock::now);

}  // namespace dubdesk
