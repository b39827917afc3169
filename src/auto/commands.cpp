/*
 * Registers the automation commands in the table, each with a name, a handler and descriptors for
 * what the handler receives. The descriptors follow the order of the handler's parameters after
 * the environment, so the two lists must be changed together. The handlers leave the work to task
 * functions and turn the outcome into JSON or pass the error on. They share one Auto state,
 * through whose job counter auto_cancel reaches a running job.
 */
#include "auto/commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "auto/auto_draft.hpp"
#include "auto/auto_state.hpp"
#include "auto/markup_job.hpp"
#include "auto/markup_options.hpp"
#include "auto/model_download.hpp"
#include "auto/model_import.hpp"
#include "auto/models_info.hpp"
#include "auto/models_move.hpp"
#include "auto/proof/commands.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void install_auto(CommandTable& table) {
  install_proofs(table);
  // Stops whichever automation, model or separation job runs; proofs go on.
  table.light(
      "auto_cancel",
      [](CommandEnv&, Auto& automation) -> Result<Json> {
        // Only the counter is touched here; a running job stops when it next finds its ticket
        // stale, as diarize_child does between two polls.
        automation.job_counter.cancel();
        return Json(nullptr);
      },
      State<Auto>{"auto"});
  table.blocking(
      "auto_markup",
      [](CommandEnv& env, const std::string& id, const MarkupOptions& options, Studio& studio,
         Auto& automation) -> Result<Json> {
        auto draft = auto_markup_task(env.app.emitter, studio, automation, id, options);
        // Moving the result lets the error be taken out of it instead of copied.
        if (!draft) return Unexpected(std::move(draft).error());
        return auto_draft_json(*draft);
      },
      Arg<std::string>{"id"}, Arg<MarkupOptions>{"options"}, State<Studio>{"studio"},
      State<Auto>{"auto"});
  table.light(
      "auto_models",
      [](CommandEnv&, Auto& automation) -> Result<Json> {
        auto info = models_info(automation);
        if (!info) return Unexpected(std::move(info).error());
        return models_info_json(*info);
      },
      State<Auto>{"auto"});
  table.blocking(
      "auto_download",
      [](CommandEnv& env, std::vector<std::string> packs, Auto& automation) {
        return null_or_error(auto_download_task(automation, env.app.emitter, packs));
      },
      Arg<std::vector<std::string>>{"packs"}, State<Auto>{"auto"});
  table.blocking(
      "default_models",
      [](CommandEnv& env, Auto& automation) {
        return null_or_error(default_models_task(automation, env.app.emitter));
      },
      State<Auto>{"auto"});
  table.blocking(
      "pick_models",
      [](CommandEnv& env, std::string title, Auto& automation) -> Result<Json> {
        auto moved = pick_models_task(automation, env.app.emitter, env.app.dialogs, std::move(title));
        if (!moved) return Unexpected(std::move(moved).error());
        return Json(*moved);
      },
      Arg<std::string>{"title"}, State<Auto>{"auto"});
  table.blocking(
      "auto_import_models",
      [](CommandEnv& env, std::string title, Auto& automation) -> Result<Json> {
        auto count = auto_import_models_task(automation, env.app.emitter, env.app.dialogs,
                                             std::move(title));
        if (!count) return Unexpected(std::move(count).error());
        // The result holds an optional, so the first star opens the result and the second the
        // count. An absent count answers null, which the caller can tell from a count of 0.
        return *count ? Json(**count) : Json(nullptr);
      },
      Arg<std::string>{"title"}, State<Auto>{"auto"});
}

}  // namespace dubdesk
