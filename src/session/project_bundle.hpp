#pragma once
// The snapshot of a project's documents that a job works from: all read under the
// project's lock, so a bundle never mixes documents from before and after a save.
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "mix/mix_document.hpp"
#include "project/film_fps.hpp"

namespace dubdesk {

struct ProjectBundle {
  std::string kind;  // project.json's "kind" when it is a text, else empty
  Mix mix;           // mix.json checked against the script, or the default mix
  Json script;       // script.json as read
  Json session;      // session.json read, checked, pruned and converted
  Json film;         // film.json as read, {} when absent
  Json cues;         // processed/cues.json as read, {"cues": []} when absent
  std::unordered_map<std::string, std::string> cue_keys;  // line id -> cue input key
  double fps = 24;
};

// Reads and checks the project's documents under the project's lock; the first failure
// ends the load. "project.fileMissing" ("file") when project.json or script.json is
// absent.
Result<ProjectBundle> load_project_bundle(const std::filesystem::path& folder);

// The same load for a caller that already holds the project's lock.
Result<ProjectBundle> load_project_bundle_locked(const std::filesystem::path& folder);

// mix.json checked against the script, or the default mix of the project's kind, film and
// picture when the file is absent. "file.unreadable" / "file.corrupt" with "file".
Result<Mix> load_mix(const std::filesystem::path& folder, const Json& project, const Json& film,
                     const Json& script);

// Line id -> cue input key for every script line whose session state has a chosen take.
std::unordered_map<std::string, std::string> cue_input_keys(const std::filesystem::path& folder,
                                                            const Json& script, const Json& session,
                                                            const Json& film);

}  // namespace dubdesk
