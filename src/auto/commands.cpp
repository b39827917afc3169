#include "auto/commands.hpp"

#include "auto/auto_state.hpp"
#include "auto/models_info.hpp"

namespace dubdesk {

void install_auto(CommandTable& table) {
  // Stops whichever automation, model or separation job runs; proofs go on.
  table.light(
      "auto_cancel",
      [](CommandEnv&, Auto& automation) -> Result<Json> {
        automation.job_counter.cancel();
        return Json(nullptr);
      },
      State<Auto>{"auto"});
  table.light(
      "auto_models",
      [](CommandEnv&, Auto& automation) -> Result<Json> {
        auto info = models_info(automation);
        if (!info) return Unexpected(std::move(info).error());
        return models_info_json(*info);
      },
      State<Auto>{"auto"});
}

}  // namespace dubdesk
