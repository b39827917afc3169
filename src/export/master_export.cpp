/*
 * Finishes a master and puts it into the project. export_master writes the dithered copy under a
 * temporary name, takes the figures from the float master and builds the report in memory; only
 * then does it change the folder's lasting files. The gain and ceiling passed in must be those the
 * work master was limited with, since the report states them and the limiter's activity is
 * measured against that gain.
 */
#include "export/master_export.hpp"

#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "core/commit.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "export/limiter_activity.hpp"
#include "export/loudness_measure.hpp"
#include "export/master_checks.hpp"
#include "export/temp_path.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// find_master_report takes a report only when its "v" is the integer 3, so writer and reader must
// change together.
constexpr int kReportVersion = 3;

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The rename's outcome: "file.writeFailed" with the target's name and the system's text.
Status check_rename(const SysResult<Committed>& renamed, const fs::path& target) {
  if (renamed) return {};
  return Unexpected(error_new(ErrorCode::FileWriteFailed)
                        .with_string("file", file_name_text(target))
                        .with_detail(renamed.error()));
}

// Removes the file (never a folder); the outcome is the caller's to weigh.
std::error_code remove_owned_file(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return {errno, std::system_category()};
}

// Every file of the folder whose name does not begin with the fingerprint; entries that
// cannot be read are passed over.
Status remove_other_masters(const fs::path& folder, std::string_view fingerprint) {
  std::error_code listed;
  fs::directory_iterator entries(folder, listed);
  if (listed) return Unexpected(error_new(ErrorCode::Io).with_detail(listed));
  for (std::error_code step; entries != fs::directory_iterator(); entries.increment(step)) {
    if (step) break;
    const fs::path& path = entries->path();
    // The prefix spares the WAV and the report just written. A file that cannot be removed is
    // left, as the new master stands without its removal.
    if (!file_name_text(path).starts_with(fingerprint)) remove_owned_file(path);
  }
  return {};
}

Json master_report(const MixRenderPlan& plan, const MasterWork& work, std::string_view fingerprint,
                   const Loudness& loudness, double gain_db, double ceiling_db, Json checks,
                   const std::optional<LimiterActivity>& activity) {
  const DeliveryProfile& profile = work.profile;
  const bool measured = profile.measure != MeasureKind::None;
  Json report = Json::object();
  report["v"] = kReportVersion;
  report["file"] = "master/" + std::string(fingerprint) + ".wav";
  report["fingerprint"] = std::string(fingerprint);
  // The clip plan's digest, which master_fingerprint also starts from, so masters for different
  // profiles can share it.
  report["premaster"] = plan.clips.fingerprint;
  report["profile"] = std::string(profile.id);
  report["spec"] = std::string(profile.spec);
  report["lufs"] = finite_or_null(loudness.lufs);
  report["truePeak"] = finite_or_null(loudness.true_peak);
  report["lra"] = loudness.lra ? finite_or_null(*loudness.lra) : Json(nullptr);
  report["gain"] = finite_or_null(gain_db);
  report["ceiling"] = measured ? finite_or_null(ceiling_db) : Json(nullptr);
  report["limiter"] = limiter_activity_value(activity);
  report["checks"] = std::move(checks);
  return report;
}

}  // namespace

// Applicable under the same condition as fills_room_tone, which decides whether the room enters
// the fingerprint. If the two part, a master could be reused although its room tone check had
// changed.
RoomToneState room_tone_state(const DeliveryProfile& profile, const MixRenderPlan& plan) {
  if (!profile.noise) return RoomToneState::NotApplicable;
  if (plan.clips.bed && !plan.clips.bed->mute) return RoomToneState::NotApplicable;
  return plan.room ? RoomToneState::Present : RoomToneState::Missing;
}

std::string dither_chain() {
  // With full scale at 1.0 a 24-bit step is 2^-23, so half of it is 2^-24, about 5.96e-8. The
  // samples travel in 32-bit words, and output_sample_bits sets the dither to the 24-bit step.
  return FilterChain(Filter("dcshift").set("shift", "0.000000059604645"))
      .then(Filter("aresample")
                .set("osf", "s32")
                .set("dither_method", "triangular")
                .set("output_sample_bits", "24"))
      .text();
}

Result<Json> export_master(const Studio& studio, const fs::path& project, const MixRenderPlan& plan,
                           const MasterWork& work, std::string_view fingerprint, double gain_db,
                           double ceiling_db) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  const fs::path& tool = *studio.ffmpeg;
  const fs::path folder = project / "master";
  const std::string name(fingerprint);
  const fs::path master = folder / (name + ".wav");
  const fs::path report_file = folder / (name + ".json");
  if (auto made = folder_error(create_folder_all(folder), folder); !made) {
    return Unexpected(std::move(made).error());
  }
  // In the master's own folder, so that the commit is a rename within one file system and a reader
  // does not meet a half-written WAV under the final name.
  const TempPath next(folder / (name + ".next.wav"));

  // The rf64 option lets ffmpeg switch to RF64 when the file outgrows the 32-bit sizes of a plain
  // WAV header.
  const auto dithered =
      work_run(work, {"-y", "-v", "error", "-i", work.master.string(), "-af", dither_chain(),
                      "-c:a", "pcm_s24le", "-rf64", "auto", next.path().string()})
          .run();
  if (!dithered) return Unexpected(dithered.error());
  const auto loudness = measure_loudness(tool, work.master);
  if (!loudness) return Unexpected(loudness.error());
  auto checks = master_checks(tool, work.profile, work.master, loudness->lufs, loudness->true_peak,
                              room_tone_state(work.profile, plan));
  if (!checks) return Unexpected(std::move(checks).error());
  std::optional<LimiterActivity> activity;
  if (work.profile.measure != MeasureKind::None) {
    auto measured = measure_limiter_activity(work.mix, gain_db, work.master);
    if (!measured) return Unexpected(std::move(measured).error());
    activity = *measured;
  }
  Json report = master_report(plan, work, fingerprint, *loudness, gain_db, ceiling_db,
                              std::move(*checks), activity);
  // A cancel reaches this far: the earlier master stays as it was.
  if (work.ticket) {
    // The last point to stop: the ticket is not asked again below, so a cancel cannot part the new
    // WAV from its report.
    if (auto live = work.ticket->check(); !live) return Unexpected(std::move(live).error());
  }

  if (auto renamed = check_rename(commit_file(next.path(), master, Commit::Replace), master); !renamed) {
    return Unexpected(std::move(renamed).error());
  }
  // The WAV went in first, so that a new report finds its master in place. If this write fails,
  // the WAV stays and the older files are not swept.
  if (auto written = write_json_pretty(report_file, report); !written) {
    return Unexpected(std::move(written).error());
  }
  // Comes last, so that a master of another fingerprint is kept until the new pair is complete. An
  // error here is returned although both new files are in place.
  if (auto swept = remove_other_masters(folder, fingerprint); !swept) {
    return Unexpected(std::move(swept).error());
  }
  return report;
}

}  // namespace dubdesk
