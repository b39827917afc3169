/*
 * Registers the library's commands in the table, each as a name, a lambda and the descriptors that
 * fill its parameters. The descriptors stand in the order of the lambda's parameters after the
 * CommandEnv, Arg for a named argument and State for a shared object, so the two lists must change
 * together. The lambdas only forward to the library functions and turn the outcome into a command
 * result.
 */
#include "library/commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "library/housekeeping.hpp"
#include "library/library_choice.hpp"
#include "library/recovery_guard.hpp"
#include "library/snapshot.hpp"
#include "library/studio.hpp"

namespace dubdesk {
void install_library(CommandTable& table) {
  table.light(
      "library_snapshot",
      [](CommandEnv&, Studio& studio) -> Result<Json> { return build_library_snapshot(studio); },
      State<Studio>{"studio"});
  table.light(
      "rename_project",
      [](CommandEnv&, std::string id, std::string title, std::optional<std::string> short_title,
         Studio& studio) {
        return null_or_error(rename_project_task(studio, id, title, short_title));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"title"}, Arg<std::optional<std::string>>{"short"},
      State<Studio>{"studio"});
  table.light(
      "delete_project",
      [](CommandEnv&, std::string id, Studio& studio) {
        return null_or_error(delete_project(studio, id));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
  table.light(
      "reveal_project",
      [](CommandEnv&, std::optional<std::string> id, Studio& studio) {
        return null_or_error(reveal_project(studio, id));
      },
      Arg<std::optional<std::string>>{"id"}, State<Studio>{"studio"});
  // Goes to the pool because the switch does file work: it creates and probes the folder, rewrites
  // settings.json and sweeps staging folders.
  table.blocking(
      "choose_library",
      [](CommandEnv&, bool retry, Studio& studio, RecoveryGuard& recovery) {
        return null_or_error(choose_library(studio, recovery, retry));
      },
      Arg<bool>{"retry"}, State<Studio>{"studio"}, State<RecoveryGuard>{"recovery"});
  // Also on the pool, since the call lasts as long as the user keeps the folder dialog open.
  table.blocking(
      "pick_library",
      [](CommandEnv& env, std::string title, Studio& studio,
         RecoveryGuard& recovery) -> Result<Json> {
        auto picked = pick_library(studio, recovery, env.app.dialogs, std::move(title));
        if (!picked) return Unexpected(std::move(picked.error()));
        // A dialog closed without a folder arrives here as false, a plain answer and not an error.
        return Json(*picked);
      },
      Arg<std::string>{"title"}, State<Studio>{"studio"}, State<RecoveryGuard>{"recovery"});
}

}  // namespace dubdesk
