/*
 * Answers a project's export state as one Json object built from a freshly planned mix: its clip
 * fingerprint, its fingerprint under the chosen profile, what is missing or stale, and the master
 * report the folder holds. The first step that fails ends the call with its error.
 */
#include "export/master_state.hpp"

#include <string>
#include <utility>

#include "export/delivery_profile.hpp"
#include "export/master_cache.hpp"
#include "export/master_fingerprint.hpp"
#include "export/mix_render_plan.hpp"
#include "project/project_dir.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {
Result<Json> master_state(const Studio& studio, const Catalogue& catalogue, std::string_view id,
                          std::string_view profile) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto chosen = delivery_profile(profile);
  if (!chosen) return Unexpected(std::move(chosen).error());
  auto bundle = load_project_bundle(*folder);
  if (!bundle) return Unexpected(std::move(bundle).error());
  // A lenient plan: missing and stale clips come back as lists to show, not as a failure.
  auto plan = mix_render_plan(studio, catalogue, *folder, *bundle, false, std::nullopt);
  if (!plan) return Unexpected(std::move(plan).error());

  Json state = Json::object();
  state["premaster"] = plan->clips.fingerprint;
  state["fingerprint"] = master_fingerprint(*plan, chosen->get());
  state["missing"] = texts_value(plan->clips.missing);
  state["stale"] = texts_value(plan->clips.stale);
  // No report is an answer, not an error: "master" is then null.
  auto report = find_master_report(*folder);
  state["master"] = report ? std::move(*report) : Json(nullptr);
  state["originals"] = originals_withheld(*plan);
  return state;
}

}  // namespace dubdesk
