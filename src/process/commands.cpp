/*
 * Binds command names to the tasks that process, preview, edit and comp takes. The handlers hold
 * almost no logic: they supply defaults for absent arguments, adapt results to JSON and pass
 * errors through. Each registration pairs a handler with descriptors that name its arguments and
 * the shared state it needs.
 */
#include "process/commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command/raw_body.hpp"
#include "core/job/job_kinds.hpp"
#include "library/studio.hpp"
#include "process/comp_take.hpp"
#include "process/edit_preview.hpp"
#include "process/edit_take.hpp"
#include "process/process_job.hpp"
#include "process/room_tone_save.hpp"
#include "process/take_preview.hpp"
#include "process/user_presets.hpp"
#include "takes/take_record_args.hpp"

namespace dubdesk {

namespace {

// The recording travels as the raw request body, so the project id comes in a header instead of a
// named argument. Header and body are both checked before anything is saved, and the answer is the
// number of seconds that the task returns.
Result<Json> save_room_tone(CommandEnv& env, Studio& studio) {
  auto project = request_header(env.call, "x-project");
  if (!project) return Unexpected(std::move(project.error()));
  auto wav = require_wav_body(env.call);
  if (!wav) return Unexpected(std::move(wav.error()));
  auto seconds = save_room_tone_task(studio, *project, *wav);
  if (!seconds) return Unexpected(std::move(seconds.error()));
  return Json(*seconds);
}

}  // namespace

// The descriptors match the handler's parameters after the environment by position, so both lists
// must change together.
void install_process(CommandTable& table) {
  table.blocking(
      "process_project",
      [](CommandEnv& env, std::string id, std::optional<Json> fx, Studio& studio,
         JobKinds& jobs) {
        // Lives until process_project has returned, so progress can be reported for the whole run.
        ProcessProgress progress(env.app.emitter, id, jobs.join(kProcessJob));
        // Absent settings become a JSON null, so the task itself has to tell null from real
        // settings. The preview below does the same, but passes an absent generation on as absent.
        return process_project(studio, id, fx.value_or(Json()), progress);
      },
      Arg<std::string>{"id"}, Arg<std::optional<Json>>{"fx"}, State<Studio>{"studio"},
      State<JobKinds>{"jobs"});
  table.blocking(
      "render_preview",
      [](CommandEnv&, std::string id, std::string take, std::optional<Json> fx,
         std::optional<std::uint64_t> generation, Studio& studio) {
        return render_preview_task(studio, id, take, fx.value_or(Json()), generation);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"take"}, Arg<std::optional<Json>>{"fx"},
      Arg<std::optional<std::uint64_t>>{"generation"}, State<Studio>{"studio"});
  table.blocking("save_room_tone", save_room_tone, State<Studio>{"studio"});
  table.blocking(
      "user_presets", [](CommandEnv&, Studio& studio) { return user_presets(studio); },
      State<Studio>{"studio"});
  table.blocking(
      "save_user_presets",
      [](CommandEnv&, std::vector<UserPreset> list, Studio& studio) {
        return save_user_presets(studio, std::move(list));
      },
      Arg<std::vector<UserPreset>>{"list"}, State<Studio>{"studio"});

  table.blocking(
      "preview_edit",
      [](CommandEnv&, const std::string& id, const std::string& take,
         const std::vector<Edit>& edits, Studio& studio) -> Result<Json> {
        // The task yields a path, which is wrapped here because the command answers in JSON.
        auto path = preview_edit_task(studio, id, take, edits);
        if (!path) return Unexpected(std::move(path.error()));
        return Json(std::move(*path));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"take"}, Arg<std::vector<Edit>>{"edits"},
      State<Studio>{"studio"});
  // The origin is required for an edit, while a comp may come without one.
  table.blocking(
      "render_edit",
      [](CommandEnv&, const std::string& id, const std::string& take,
         const std::vector<Edit>& edits, double origin, const std::optional<std::string>& to,
         Studio& studio) { return render_edit_task(studio, id, take, edits, origin, to); },
      Arg<std::string>{"id"}, Arg<std::string>{"take"}, Arg<std::vector<Edit>>{"edits"},
      Arg<double>{"origin"}, Arg<std::optional<std::string>>{"to"}, State<Studio>{"studio"});
  table.blocking(
      "render_comp",
      [](CommandEnv&, const std::string& id, const std::string& line, std::vector<Piece> recipe,
         std::optional<double> origin, std::vector<std::string> parts, Studio& studio) {
        // The task takes the origin first, unlike the argument list. The id and line are both
        // strings, so swapping them would still compile and look up the wrong things.
        return render_comp_task(studio, origin, id, line, std::move(recipe), std::move(parts));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"line"}, Arg<std::vector<Piece>>{"recipe"},
      Arg<std::optional<double>>{"origin"}, Arg<std::vector<std::string>>{"parts"},
      State<Studio>{"studio"});
}

}  // namespace dubdesk
