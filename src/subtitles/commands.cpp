/*
 * Connects the subtitle commands of the user interface to the tasks that carry them out. Each
 * handler calls its task and turns the result into JSON or passes its error on; extraction and its
 * cancel command meet through the shared job kind kSubtitleJob.
 */
#include "subtitles/commands.hpp"

#include <string>

#include "core/job/job_kinds.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"
#include "subtitles/extraction.hpp"
#include "subtitles/subtitle_jobs.hpp"
#include "subtitles/subtitle_script.hpp"

namespace dubdesk {
namespace {

// Listing and extracting answer in the same shape, so a caller can handle both replies alike.
Result<Json> tracks_reply(Result<SubtitleTracks> tracks) {
  if (!tracks) return Unexpected(std::move(tracks.error()));
  return subtitle_tracks_json(*tracks);
}

}  // namespace

void install_subtitles(CommandTable& table) {
  // The descriptors after each handler stand in the order of its parameters after the environment,
  // so the two lists must be changed together.
  table.blocking(
      "project_subtitles",
      [](CommandEnv&, std::string id, Studio& studio) {
        return tracks_reply(project_subtitles_task(studio, id));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
  table.blocking(
      "extract_subtitles",
      [](CommandEnv& env, std::string id, Studio& studio, JobKinds& jobs) {
        return tracks_reply(extract_subtitles_task(env.app, studio, jobs, id));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"}, State<JobKinds>{"jobs"});
  register_cancel(table, "extract_subtitles_cancel", kSubtitleJob);
  table.blocking(
      "subtitle_script",
      [](CommandEnv&, std::string id, std::string name, Studio& studio,
         LastScript& last) -> Result<Json> {
        // The return type is spelled out above because the error and the JSON reply are different
        // types.
        auto preview = subtitle_script(studio, last, id, name);
        if (!preview) return Unexpected(std::move(preview.error()));
        return script_preview_json(*preview);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"name"}, State<Studio>{"studio"},
      State<LastScript>{"lastScript"});
}

}  // namespace dubdesk
