/*
 * Binds the two session commands to their tasks: each handler passes its arguments and the shared
 * Studio on and answers with JSON or the task's error.
 */
#include "session/commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "library/studio.hpp"
#include "session/open_project.hpp"
#include "session/save_edit.hpp"

namespace dubdesk {

namespace {

Result<Json> save_edit(CommandEnv&, const std::string& id, std::uint64_t rev,
                       const std::optional<Json>& script, const std::optional<Json>& state,
                       const std::optional<Json>& mix, Studio& studio) {
  auto saved = save_edit_task(studio, id, rev, script, state, mix);
  if (!saved) return Unexpected(std::move(saved.error()));
  return Json(*saved);
}

Result<Json> open_project(CommandEnv&, const std::string& id, Studio& studio) {
  return open_project_task(studio, id);
}

}  // namespace

void install_session(CommandTable& table) {
  table.blocking("open_project", open_project, Arg<std::string>{"id"}, State<Studio>{"studio"});
  // The descriptors follow the order of the handler's parameters after CommandEnv. Script, state
  // and mix share one type, so two swapped names would still compile and send a document to the
  // wrong parameter.
  table.blocking("save_edit", save_edit, Arg<std::string>{"id"}, Arg<std::uint64_t>{"rev"},
                 Arg<std::optional<Json>>{"script"}, Arg<std::optional<Json>>{"state"},
                 Arg<std::optional<Json>>{"mix"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
