/*
 * Binds the import functions to command names. Each blocking entry pairs a lambda with
 * descriptors: Arg names a field of the request, State a shared object such as Studio. The lambda
 * calls the function that does the work and shapes its result into the reply, passing errors on
 * unchanged. pick_video, sample_tracks and import_video are handed the same PickedVideo state,
 * which links a pick to the steps that follow it.
 */
#include "import/commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "auto/track_recognizers.hpp"
#include "core/job/job_kinds.hpp"
#include "import/create_project.hpp"
#include "import/film_import.hpp"
#include "import/import_jobs.hpp"
#include "import/pick_video.hpp"
#include "import/reference_audio.hpp"
#include "import/relink_original.hpp"
#include "import/track_measurement.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void install_import(CommandTable& table) {
  // The descriptors after a lambda stand in the order of its parameters after env, so a parameter
  // that is added or moved needs the same change in that list.
  table.blocking(
      "create_project",
      [](CommandEnv& env, std::string title, double seconds, bool from_script, std::string dialog,
         Studio& studio) {
        return optional_text(create_project(
            studio, env.app.dialogs,
            NewProjectRequest{std::move(title), seconds, from_script, std::move(dialog)}));
      },
      Arg<std::string>{"title"}, Arg<double>{"seconds"}, Arg<bool>{"fromScript"},
      Arg<std::string>{"dialog"}, State<Studio>{"studio"});
  table.blocking(
      "pick_video",
      [](CommandEnv& env, std::string title, Studio& studio, PickedVideo& picked) -> Result<Json> {
        auto summary = pick_video(studio, picked, env.app.dialogs, std::move(title));
        if (!summary) return Unexpected(std::move(summary).error());
        // The result has two layers: an error was passed on above, while an empty inner value is a
        // success without a film and is answered with JSON null.
        return *summary ? std::move(**summary) : Json(nullptr);
      },
      Arg<std::string>{"title"}, State<Studio>{"studio"}, State<PickedVideo>{"picked"});
  table.blocking(
      "sample_tracks",
      [](CommandEnv& env, Studio& studio, PickedVideo& picked, JobKinds& jobs,
         Auto& automation) -> Result<Json> {
        auto samples =
            measure_film_tracks(env.app, studio, picked, jobs, automation,
                                track_recognizers(automation));
        if (!samples) return Unexpected(std::move(samples).error());
        // Starts as an array, so a film without samples is answered with [] and not with null.
        Json list = Json::array();
        for (const TrackSample& sample : *samples) list.push_back(track_sample_json(sample));
        return list;
      },
      State<Studio>{"studio"}, State<PickedVideo>{"picked"}, State<JobKinds>{"jobs"},
      State<Auto>{"auto"});
  table.blocking(
      "import_video",
      [](CommandEnv& env, Choice choice, Studio& studio, PickedVideo& picked,
         JobKinds& jobs, LastScript& last_script) {
        return import_video(env.app, studio, picked, jobs, last_script, choice);
      },
      Arg<Choice>{"choice"}, State<Studio>{"studio"}, State<PickedVideo>{"picked"},
      State<JobKinds>{"jobs"}, State<LastScript>{"last_script"});
  // Cancelling goes by job kind and not by command, so it also reaches the demo build, which runs
  // under kImportJob too.
  register_cancel(table, "import_cancel", kImportJob);
  table.blocking(
      "reference_audio",
      [](CommandEnv& env, std::string id, double from, double to, Studio& studio) -> Result<Json> {
        return raw_answer(env, reference_audio(studio, id, from, to));
      },
      Arg<std::string>{"id"}, Arg<double>{"from"}, Arg<double>{"to"}, State<Studio>{"studio"});
  table.blocking(
      "relink_original",
      [](CommandEnv& env, std::string id, std::string title, Studio& studio) -> Result<Json> {
        auto relinked = relink_original(studio, env.app.dialogs, std::move(title), id);
        if (!relinked) return Unexpected(std::move(relinked.error()));
        return Json(*relinked);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"title"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
