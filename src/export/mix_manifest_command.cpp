/*
 * Chains the steps from project id to JSON: find the folder, load the bundle, check an edited mix
 * if there is one, plan leniently, then convert the plan's clips. The first step to fail ends the
 * call with its error.
 */
#include "export/mix_manifest_command.hpp"

#include <utility>

#include "export/mix_render_plan.hpp"
#include "mix/mix_checks.hpp"
#include "project/project_dir.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {

Result<Json> mix_manifest(const Studio& studio, const Catalogue& catalogue, std::string_view id,
                          std::optional<Mix> mix) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto bundle = load_project_bundle(*folder);
  if (!bundle) return Unexpected(std::move(bundle).error());
  // Only a mix handed in is checked here; without one the planner uses the bundle's stored mix.
  if (mix) {
    if (auto checked = check_mix(*mix, bundle->script); !checked) {
      return Unexpected(std::move(checked).error());
    }
  }
  auto plan = mix_render_plan(studio, catalogue, *folder, *bundle, false, std::move(mix));
  if (!plan) return Unexpected(std::move(plan).error());
  return manifest_value(plan->clips);
}

}  // namespace dubdesk
