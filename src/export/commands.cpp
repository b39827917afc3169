/*
 * Registers the commands for masters, mix exports, stem packages and premasters. Each handler
 * passes its arguments and the shared states on to one function of the topic and returns that
 * function's result. The rendering and exporting handlers join the kExportJob kind, which is also
 * what export_cancel is registered for. Stem packages are planned and exported by separate
 * commands, which share the Plans state and name a plan by its token.
 */
#include "export/commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "auto/auto_state.hpp"
#include "core/job/job_kinds.hpp"
#include "export/export_jobs.hpp"
#include "export/delivery/plan_commands.hpp"
#include "export/master_state.hpp"
#include "export/mix_export.hpp"
#include "export/mix_manifest_command.hpp"
#include "export/premaster/premaster_export.hpp"
#include "export/render_master.hpp"
#include "library/studio.hpp"
#include "mix/mix_arg.hpp"
#include "stems/separation_models.hpp"

namespace dubdesk {

// The Arg and State entries after a handler follow the order of its parameters after CommandEnv,
// so a parameter added to a handler needs its entry at the same position.
void install_export(CommandTable& table) {
  // The handler captures nothing: the stems catalogue is taken from the Auto state on each call,
  // so nothing read at installation can go stale.
  table.blocking(
      "master_state",
      [](CommandEnv&, std::string id, std::string profile, Studio& studio,
         Auto& automation) -> Result<Json> {
        return master_state(studio, stems_catalogue(automation), id, profile);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"profile"}, State<Studio>{"studio"},
      State<Auto>{"auto"});
  // Gets the emitter and a place in the export job kind but no dialogs, unlike export_mix.
  table.blocking(
      "render_master",
      [](CommandEnv& env, std::string id, std::string profile, Studio& studio, Auto& automation,
         JobKinds& jobs) -> Result<Json> {
        return render_master(studio, stems_catalogue(automation), env.app.emitter, jobs.join(kExportJob), id,
                             profile);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"profile"}, State<Studio>{"studio"},
      State<Auto>{"auto"}, State<JobKinds>{"jobs"});
  table.blocking(
      "export_mix",
      [](CommandEnv& env, std::string id, MixOptions opts, std::string title, Studio& studio,
         Auto& automation, JobKinds& jobs) -> Result<Json> {
        return export_mix(studio, stems_catalogue(automation), env.app.dialogs, env.app.emitter, jobs.join(kExportJob),
                          id, opts, std::move(title));
      },
      Arg<std::string>{"id"}, Arg<MixOptions>{"opts"}, Arg<std::string>{"title"},
      State<Studio>{"studio"}, State<Auto>{"auto"}, State<JobKinds>{"jobs"});
  // An absent `mix` is passed on as an empty optional, so mix_manifest can tell it from a mix that
  // was given.
  table.blocking(
      "mix_manifest",
      [](CommandEnv&, std::string id, std::optional<Mix> mix, Studio& studio,
         Auto& automation) -> Result<Json> {
        return mix_manifest(studio, stems_catalogue(automation), id, std::move(mix));
      },
      Arg<std::string>{"id"}, Arg<std::optional<Mix>>{"mix"}, State<Studio>{"studio"},
      State<Auto>{"auto"});
  // Joins no job kind, so export_cancel does not reach it; it gets the dialogs and the options,
  // which export_stems is not given.
  table.blocking(
      "plan_stems",
      [](CommandEnv& env, std::string id, PackageOptions opts, std::string title, Studio& studio,
         Plans& plans) -> Result<Json> {
        return plan_stems(studio, plans, env.app.dialogs, id, opts, std::move(title));
      },
      Arg<std::string>{"id"}, Arg<PackageOptions>{"opts"}, Arg<std::string>{"title"},
      State<Studio>{"studio"}, State<Plans>{"plans"});
  // Takes just the project id and the token: whatever else the export needs has to be found
  // through the plan in Plans.
  table.blocking(
      "export_stems",
      [](CommandEnv& env, std::string id, std::uint64_t token, Studio& studio, Plans& plans,
         JobKinds& jobs) -> Result<Json> {
        return export_stems(studio, plans, env.app.emitter, jobs.join(kExportJob), id, token);
      },
      Arg<std::string>{"id"}, Arg<std::uint64_t>{"token"}, State<Studio>{"studio"}, State<Plans>{"plans"},
      State<JobKinds>{"jobs"});
  table.blocking(
      "export_premaster",
      [](CommandEnv& env, std::string id, std::string title, Studio& studio, Auto& automation,
         JobKinds& jobs) -> Result<Json> {
        return export_premaster(studio, stems_catalogue(automation), env.app.dialogs, env.app.emitter,
                                jobs.join(kExportJob), id, std::move(title));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"title"}, State<Studio>{"studio"}, State<Auto>{"auto"},
      State<JobKinds>{"jobs"});
  // One cancel command serves render_master, export_mix, export_stems and export_premaster,
  // because they join the same kind. A new export that joins another kind would not be reached by
  // it.
  register_cancel(table, "export_cancel", kExportJob);
  // Registered as light, unlike the blocking commands above: it works on the shared Plans alone,
  // with no project or job.
  table.light(
      "drop_plan",
      [](CommandEnv&, std::uint64_t token, Plans& plans) {
        return null_or_error(drop_plan(plans, token));
      },
      Arg<std::uint64_t>{"token"}, State<Plans>{"plans"});
}

}  // namespace dubdesk
