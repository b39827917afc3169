/*
 * Registers the separation's commands, which take a project id and answer with JSON. Two of them
 * reply with the text of a separation state and one with a size; an error from a step is passed on
 * as the command's own.
 */
#include "separate/commands.hpp"

#include <string>

#include "auto/auto_state.hpp"
#include "library/studio.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "project/separated_stems.hpp"
#include "separate/separate_bed.hpp"

namespace dubdesk {

void install_separate(CommandTable& table) {
  table.blocking(
      "separate_bed",
      [](CommandEnv& env, std::string id, Studio& studio, Auto& automation) -> Result<Json> {
        // Progress goes out through the emitter while the task runs; the reply comes only once it
        // has ended.
        auto state = separate_bed_task(studio, automation, env.app.emitter, id);
        if (!state) return Unexpected(std::move(state).error());
        return Json(separation_state_text(*state));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"}, State<Auto>{"auto"});
  table.blocking(
      "separated_size",
      [](CommandEnv&, std::string id, Studio& studio) -> Result<Json> {
        auto folder = project_dir(studio, id);
        if (!folder) return Unexpected(std::move(folder).error());
        return Json(separated_size(*folder));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
  table.blocking(
      "delete_separated",
      [](CommandEnv&, std::string id, Studio& studio) -> Result<Json> {
        auto folder = project_dir(studio, id);
        if (!folder) return Unexpected(std::move(folder).error());
        // The claim is kept in a local until the handler returns, so it spans the removal.
        auto claim = claim_project(studio, id);
        if (!claim) return Unexpected(std::move(claim).error());
        if (auto removed = remove_separated(*folder); !removed) return Unexpected(removed.error());
        return Json(separation_state_text(SeparationState::None));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
