/*
 * Lists a project's subtitle tracks and extracts them from the original film when there is no
 * index yet. An extraction takes its ticket and the project's claim, looks for an index, probes
 * the film, lets ffmpeg write the text tracks into a staging folder, adds the sidecar files and
 * writes the index there. Only then does the staging folder take the place of "subtitles", so a
 * run that fails or is cancelled earlier leaves the project's folder as it was.
 */
#include "subtitles/extraction.hpp"

#include <algorithm>

#include "core/commit.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/job/job.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/probe.hpp"
#include "library/project_record.hpp"
#include "project/original_media.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "subtitles/sidecar_scripts.hpp"
#include "subtitles/subtitle_jobs.hpp"
#include "subtitles/subtitle_tracks.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Seconds; the least film length that progress is measured against. A probe that reports 0 gives
// 0.001, so the share never has a zero duration.
constexpr double kShortestRun = 0.001;

AppError swap_failed(const std::error_code& ec) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", "subtitles").with_detail(ec);
}

}  // namespace

Json subtitle_tracks_json(const SubtitleTracks& tracks) {
  Json list = Json::array();
  for (const Track& track : tracks.tracks) list.push_back(track_json(track));
  Json out = Json::object();
  out["tracks"] = std::move(list);
  out["extractable"] = tracks.extractable;
  return out;
}

// A successful result without a path covers three cases: no project record, a kind other than
// "video", and an original film that is not found. An absent film.json is handed on as null and
// does not fail.
Result<std::optional<fs::path>> project_film_path(const fs::path& project) {
  auto record = read_project(project / "project.json");
  if (!record) return Unexpected(std::move(record.error()));
  if (!*record || (*record)->kind != "video") return std::nullopt;
  auto film = read_json_file(project / "film.json");
  if (!film) return Unexpected(std::move(film.error()));
  return original_media_path(project, film->value_or(Json(nullptr))).found;
}

Result<SubtitleTracks> project_subtitles_task(const Studio& studio, std::string_view id) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  auto index = read_subtitle_index(*project);
  if (!index) return Unexpected(std::move(index.error()));
  // An existing index settles the answer, even one with no tracks, and the film is not looked for.
  if (*index) return SubtitleTracks{std::move(**index), false};
  auto film = project_film_path(*project);
  if (!film) return Unexpected(std::move(film.error()));
  return SubtitleTracks{{}, film->has_value()};
}

Status swap_subtitles_folder(const fs::path& project, StagingFolder& staging) {
  if (auto replaced = replace_folder(staging.path(), project / "subtitles"); !replaced) {
    return Unexpected(swap_failed(replaced.error()));
  }
  // Marked only after the replacement succeeded; on failure the folder goes back to the caller
  // still unmarked.
  staging.mark_committed();
  return {};
}

Result<SubtitleTracks> extract_subtitles_task(AppHandle& app, Studio& studio,
                                              const JobKinds& jobs, std::string_view id) {
  // Taken first, so even a run that fails at once stops the one before it.
  const JobTicket ticket = jobs.begin(kSubtitleJob);
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  // Held in a local until the function returns, so it covers the whole run including the swap. The
  // staging folder and the job are declared later and are thus destroyed before the claim is
  // released.
  auto claim = claim_project(studio, id);
  if (!claim) return Unexpected(std::move(claim.error()));
  // Read under the claim, so an index that another run finished before the claim was granted is
  // returned instead of being built again.
  auto index = read_subtitle_index(*project);
  if (!index) return Unexpected(std::move(index.error()));
  if (*index) return SubtitleTracks{std::move(**index), false};
  auto found = project_film_path(*project);
  if (!found) return Unexpected(std::move(found.error()));
  // Listing reports the same situation as not extractable; a request to extract has to fail.
  if (!*found) return Unexpected(error_new(ErrorCode::ImportNoOriginal));
  const fs::path film = **found;
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  const fs::path& tool = *studio.ffmpeg;

  // Created only once there is work to do, so the early returns above report no progress.
  Job job(app.emitter, std::string(id), std::string(kSubtitleJob), ticket);
  job.report("subtitles", 0.0);
  auto probe = probe_media(tool, film);
  if (!probe) return Unexpected(std::move(probe.error()));

  const fs::path next = *project / ".subtitles-next";
  std::error_code ec;
  // Clears what an interrupted run may have left, whose files would otherwise be swapped in with
  // the new ones. The result is ignored; failing to create the folder is what ends the run.
  fs::remove_all(next, ec);
  if (auto made = folder_error(create_folder_all(next), next); !made) {
    return Unexpected(std::move(made.error()));
  }
  StagingFolder staging(next);
  const auto outputs = plan_subtitle_jobs(probe->subtitles, std::nullopt, next);
  // With no track to extract, ffmpeg is not run, but the index is still written and swapped in.
  // The project then has an index and is no longer offered for extraction.
  if (!outputs.empty()) {
    Args args = {"-y", "-i", film.string()};
    const Args output_args = subtitle_output_args(outputs, subtitle_offset_text(*probe));
    args.insert(args.end(), output_args.begin(), output_args.end());
    const ProgressShare share{"subtitles", std::max(probe->duration, kShortestRun)};
    if (auto run = FfmpegRun(tool, args).under(ticket).run_progress(share, job.reporter()); !run) {
      return Unexpected(std::move(run.error()));
    }
  }
  // The names already planned for the film's own tracks are passed along, as both kinds of file
  // share one folder.
  const auto copied =
      copy_sidecar_scripts(sidecar_scripts(film), next, subtitle_job_names(outputs));
  auto tracks = write_subtitle_index(next, outputs, copied);
  if (!tracks) return Unexpected(std::move(tracks.error()));
  // The last look at cancellation before the project changes: a cancel that arrives after ffmpeg
  // has finished still keeps the swap from happening.
  if (auto live = job.check(); !live) return Unexpected(std::move(live).error());
  if (auto swapped = swap_subtitles_folder(*project, staging); !swapped) {
    return Unexpected(std::move(swapped.error()));
  }
  job.report("subtitles", 1.0);
  return SubtitleTracks{std::move(*tracks), false};
}

}  // namespace dubdesk
