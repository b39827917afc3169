#pragma once
// The processing job: every uncut line's chosen take rendered through its recipe into a
// cue, placed on the film, fitted to its window where the recipe allows, and the cues with
// their table installed as the project's new "processed" folder in one swap.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "process/process_lines.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {

// {"cues": the table as written to cues.json, "missing": the ids of lines without a usable
// take, "log": the run's lines}. `fx` is the recipe to use when it is an object; anything
// else means the session's own. The lines are rendered `workers` at a time, by default as
// many as the machine's idle processors and memory allow (line_workers); the outcome is
// the same whatever their number.
Result<Json> process_project(Studio& studio, std::string_view id, const Json& fx,
                             ProcessProgress& progress,
                             std::optional<std::size_t> workers = std::nullopt);

// role_recipe of every line, in order.
std::vector<Recipe> line_recipes(const std::vector<Json>& lines, const Recipe& project,
                                 const Json& session);

// The chosen takes of the lines whose recipe has the key, in line order; duplicates kept.
// A chosen name that is not a take of its line is left out.
std::vector<std::string> recipe_group_takes(const std::vector<Json>& lines,
                                            const std::vector<Recipe>& recipes,
                                            const std::string& key,
                                            const std::filesystem::path& project,
                                            const Json& session);

}  // namespace dubdesk
