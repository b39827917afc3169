/*
 * Exports a project's mix into a chosen file. export_mix asks for the path and mix_export_body
 * does the work: it claims the project, takes the stored master or renders and fits a new one,
 * encodes it into a hidden file and measures that. Too high a peak or a loudness pushed out of its
 * window brings one corrected pass, then the checks decide. The commit comes last and plans the
 * mix again, so a project changed meanwhile does not replace the output. The work mix and work
 * master are shared by the render, the limiter and the second encode.
 */
#include "export/mix_export.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/command/refusals.hpp"
#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/json/json_member.hpp"
#include "core/temp_names.hpp"
#include "core/utf8.hpp"
#include "export/delivery_profile.hpp"
#include "export/export_source.hpp"
#include "export/loudness_measure.hpp"
#include "export/master_cache.hpp"
#include "export/master_checks.hpp"
#include "export/master_export.hpp"
#include "export/master_fingerprint.hpp"
#include "export/master_gain.hpp"
#include "export/master_work.hpp"
#include "export/mix_encode.hpp"
#include "export/mix_file.hpp"
#include "export/mix_output.hpp"
#include "export/mix_render_plan.hpp"
#include "export/temp_path.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "library/killed_runs.hpp"
#include "session/mix_export_commit.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The stages the window names: the mix rendered, its level fitted and mastered, the file
// encoded, the file checked.
constexpr std::string_view kExportMixStage = "mix";
constexpr std::string_view kExportLevelStage = "level";
constexpr std::string_view kExportEncodeStage = "encode";
constexpr std::string_view kExportCheckStage = "check";
// The job's progress runs 0 … 0.3 for the render, to 0.4 for fitting and mastering, to 0.9 for the
// encode, and on to 1.0 when a second encode is needed.
constexpr double kMixRenderShare = 0.3;
constexpr double kMasterReady = 0.4;
constexpr double kEncoded = 0.9;
// In dB, kept between the limiter's ceiling and the profile's, because encoding can raise peaks: a
// profile ceiling of −1 limits at −1.5.
constexpr double kExportLimiterMargin = 0.5;
constexpr double kShortestMix = 0.1;

bool known_format(std::string_view format) { return format == "mp4" || format == "wav" || format == "mp3"; }

// A missing member and one that is no number, such as null, both give none, so callers need a
// single fallback.
std::optional<double> report_number(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// What the true-peak judgement of an `edit` export reads: the larger of the file's figure and
// the stored report's, a figure that is no number losing to the other.
Result<double> edit_true_peak(const fs::path& report_file, double file_peak) {
  auto report = read_json_file(report_file);
  if (!report) return Unexpected(std::move(report).error());
  // Without a report file or a numeric "truePeak" the file's own figure stands alone.
  const std::optional<double> stored = *report ? report_number(**report, "truePeak") : std::nullopt;
  if (!stored) return file_peak;
  // NaN is tested by itself because a comparison with it is false and would keep it. Stored −1.2
  // against a file's −1.5 gives −1.2.
  return std::isnan(file_peak) || *stored > file_peak ? *stored : file_peak;
}

// How far the encode moved the loudness from the master's, when that took a master inside
// the profile's window out of it; 0 otherwise, and where either figure is missing.
double encode_shift(const DeliveryProfile& profile, double encoded, std::optional<double> master) {
  // Both bounds count as inside.
  const auto inside = [&profile](double lufs) { return lufs >= profile.min && lufs <= profile.max; };
  if (profile.measure != MeasureKind::Lufs || !master || !valid_lufs(encoded) || !inside(*master) ||
      inside(encoded)) {
    return 0;
  }
  // With a window of −24 … −22, a master at −22.2 and an encode at −21.8 give +0.4. A master
  // already outside gives 0, since the encode did not cause that.
  return encoded - *master;
}

// Any failure to measure becomes the export's own "mix.unmeasured" error, for the first and second
// encode alike.
Result<Loudness> measure_encoded(const fs::path& tool, const fs::path& file) {
  auto loudness = measure_loudness(tool, file);
  if (!loudness) return Unexpected(error_unmeasured(loudness.error()));
  return loudness;
}

}  // namespace

// Unknown fields are refused before missing ones are looked for, so a misspelt key is named as
// unknown instead of its right name as missing.
Decoded<MixOptions> mix_options_from_value(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  for (const auto& [key, member] : value.items()) {
    if (key != "profile" && key != "format") return tl::unexpected("unknown field `" + key + "`");
  }
  MixOptions options;
  // "profile" is read first: when both keys are missing, the error names that one.
  for (auto [key, into] : {std::pair<std::string_view, std::string*>{"profile", &options.profile},
                           std::pair<std::string_view, std::string*>{"format", &options.format}}) {
    const Json* member = json_member(value, key);
    if (member == nullptr) return tl::unexpected(reason_missing_field(key));
    auto text = ArgDecoder<std::string>::decode(*member);
    if (!text) return tl::unexpected(reason_in_field(key, text.error()));
    *into = std::move(*text);
  }
  return options;
}

namespace {

// Runs the export from claim to commit. The order of the steps fixes which error is answered when
// several would apply, so moving one changes what the caller sees.
Result<Json> mix_export_body(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                             const JobTicket& ticket, const std::string& id, const MixOptions& options,
                             const fs::path& chosen) {
  const std::string_view format = options.format;
  auto project = claim_export_project(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  auto resolved = delivery_profile(options.profile);
  if (!resolved) return Unexpected(std::move(resolved).error());
  const DeliveryProfile& profile = resolved->get();
  // The claim moves into the source, which must therefore stay alive until the commit. The last
  // argument asks for the strict plan an MP4 needs.
  auto source = open_claimed_source(studio, catalogue, std::move(*project), format == "mp4");
  if (!source) return Unexpected(std::move(source).error());
  const fs::path& folder = source->folder;
  const fs::path& tool = source->tool;
  const MixRenderPlan& plan = source->plan;
  // Written as >= so that a NaN duration fails the test and becomes 0.1 as well.
  const double duration = plan.duration >= kShortestMix ? plan.duration : kShortestMix;
  const std::string_view channels = plan.clips.layout == Layout::Mono ? "1" : "2";
  // Where the picture starts relative to the film: a video start of 0.5 s and a film start of 0.1
  // s give 0.4. Without a probe there is no shift.
  const double offset = plan.probe ? plan.probe->video_start - plan.probe->start : 0.0;

  const fs::path output = mix_output_path(chosen, format);
  // Judged before the work folder is made, so a refused path costs no render.
  if (auto free = check_mix_output(chosen, output, folder, plan.media); !free) {
    return Unexpected(std::move(free).error());
  }
  auto made = make_export_work_folder(folder);
  if (!made) return Unexpected(std::move(made).error());
  // Removes the folder when the body returns. The paths in `work` lie inside it, so it has to
  // outlive the limiter passes and encodes.
  const TempPath work_folder(std::move(*made));
  const MasterWork work = master_work_files(work_folder.path(), tool, profile, ticket);
  const std::string fingerprint = master_fingerprint(plan, profile);
  // The master's place under the fingerprint of plan and profile. The first encode reads it
  // whether the cache had it or export_master has just stored it.
  const fs::path stored = folder / "master" / (fingerprint + ".wav");

  Job job(emitter, id, "export", ticket);
  // The callback refers to `job` and must not outlive it.
  const auto report_in = [&job](std::string_view stage) {
    return [&job, stage](double fraction) { job.report(stage, fraction); };
  };
  // Shared by the first render and by the correction of a cached master, so both get the same room
  // tone fill and write the same work mix.
  const auto render_mix = [&](const std::function<void(double)>& progress) -> Result<AudioFigures> {
    auto fill = build_room_tone_fill(studio, folder, plan, profile.noise.has_value());
    if (!fill) return Unexpected(std::move(fill).error());
    return render_mix_to_file(studio, folder, plan, *fill, work.mix, progress, ticket);
  };

  const double ceiling = profile.ceiling - kExportLimiterMargin;
  const std::optional<Json> cached = find_cached_master(folder, fingerprint);
  double gain = 0;
  std::optional<double> master_lufs;
  if (cached) {
    // The stored gain is where a corrected pass would start; a report without one starts it at 0
    // dB.
    gain = report_number(*cached, "gain").value_or(0.0);
    master_lufs = report_number(*cached, "lufs");
  } else {
    const auto report = report_in(kExportMixStage);
    auto mix = render_mix([&report](double share) { report(kMixRenderShare * share); });
    if (!mix) return Unexpected(std::move(mix).error());
    job.report(kExportLevelStage, kMixRenderShare);
    // Needs the work mix just rendered and leaves the limited mix in the work master, so it stands
    // between the render and export_master.
    auto fitted = fit_master_gain(work, *mix, ceiling);
    if (!fitted) return Unexpected(std::move(fitted).error());
    gain = *fitted;
    auto exported = export_master(studio, folder, plan, work, fingerprint, gain, ceiling);
    if (!exported) return Unexpected(std::move(exported).error());
    master_lufs = report_number(*exported, "lufs");
  }
  job.report(kExportEncodeStage, kMasterReady);

  // Noted before the hidden file can exist, so the folder is already on record if this run is
  // killed.
  remember_temp_folder(temp_folders_file(studio), output.parent_path());
  sweep_dead_temps(output.parent_path());
  // The encode goes here and not to the output, so a failed run leaves an existing file whole.
  const TempPath part(mix_part_path(output, format));
  const EncodeRequest request{format,     part.path(), channels, profile.rate,          work.master,
                              plan.media, offset,      duration, report_in(kExportEncodeStage), tool,
                              ticket};
  if (auto encoded = encode_mix(request, stored, kMasterReady, kEncoded); !encoded) {
    return Unexpected(std::move(encoded).error());
  }
  job.report(kExportCheckStage, kEncoded);
  // The encoded file is measured, not the master, since encoding can move both loudness and peak.
  auto loudness = measure_encoded(tool, part.path());
  if (!loudness) return Unexpected(std::move(loudness).error());
  double true_peak = loudness->true_peak;

  // A profile measured by nothing has no level to aim at, so it gets no corrected pass; the higher
  // of the two peaks goes to the checks.
  if (profile.measure == MeasureKind::None) {
    auto judged = edit_true_peak(folder / "master" / (fingerprint + ".json"), true_peak);
    if (!judged) return Unexpected(std::move(judged).error());
    true_peak = *judged;
  } else if (const double shift = encode_shift(profile, loudness->lufs, master_lufs);
             true_peak > profile.ceiling || shift != 0) {
    // The encode overshot its ceiling or moved the loudness out of its window: one more
    // limiter pass from the same gain, its ceiling lowered by the overshoot and its aim by
    // the shift, into the work master only, encoded and measured once more.
    if (cached) {
      // On a cache hit nothing has been rendered into the work folder, and the limiter would have
      // no mix to read. Its progress is dropped because the job already stands at 0.9.
      auto mix = render_mix([](double) {});
      if (!mix) return Unexpected(std::move(mix).error());
    }
    // With a profile ceiling of −1 and a limiter at −1.5, a measured −0.7 overshoots by 0.3 and
    // lowers the limiter to −1.8. A peak under the ceiling lowers nothing.
    const double lowered = ceiling - std::max(0.0, true_peak - profile.ceiling);
    MasterWork aimed = work;
    // Changes the copy alone; the checks still use the real target. A shift of +0.4 turns an aim
    // of −23 into −23.4, and the starting gain drops by the same 0.4.
    aimed.profile.target -= shift;
    if (auto refit = refine_master_gain(aimed, gain - shift, lowered); !refit) {
      return Unexpected(std::move(refit).error());
    }
    // Reads the float work master, so a WAV is dithered on this encode. The stored master keeps
    // its level for later exports.
    if (auto encoded = encode_mix(request, work.master, kEncoded, 1.0); !encoded) {
      return Unexpected(std::move(encoded).error());
    }
    job.report(kExportCheckStage, 1.0);
    // The earlier figures belong to the replaced encode; the checks must see those of the file to
    // be delivered.
    loudness = measure_encoded(tool, part.path());
    if (!loudness) return Unexpected(std::move(loudness).error());
    true_peak = loudness->true_peak;
  }

  // There is no third pass: a file still outside the profile after the correction fails here.
  auto checks = master_checks(tool, profile, part.path(), loudness->lufs, true_peak,
                              room_tone_state(profile, plan));
  if (!checks) return Unexpected(error_unmeasured(checks.error()));
  if (Json failing = failing_checks(*checks); !failing.empty()) {
    return Unexpected(error_failed_checks(std::move(failing)));
  }

  // Gives the commit the fingerprint of the project as it is then, to hold against the one that
  // was rendered.
  const MixReplanner replan = [&studio, &catalogue](const fs::path& project,
                                                    const ProjectBundle& fresh) -> Result<std::string> {
    // The commit compares the mix itself, whatever became of the picture meanwhile.
    auto again = mix_render_plan(studio, catalogue, project, fresh, false, std::nullopt);
    if (!again) return Unexpected(std::move(again).error());
    return std::move(again->clips.fingerprint);
  };
  // Up to here a cancel leaves the file at the chosen path as it was.
  if (auto live = ticket.check(); !live) return Unexpected(std::move(live).error());
  const MixExportCommit commit{replan, plan.clips.fingerprint, output, std::string(format), part.path()};
  if (auto committed = load_project_bundle_and_render(folder, commit); !committed) {
    return Unexpected(std::move(committed).error());
  }

  Json result = Json::object();
  result["file"] = utf8_lossy(output.native());
  result["profile"] = std::string(profile.id);
  result["spec"] = std::string(profile.spec);
  // The clips' fingerprint, not the one that includes the profile and names the stored master.
  result["fingerprint"] = plan.clips.fingerprint;
  result["checks"] = std::move(*checks);
  return result;
}

}  // namespace

Result<Json> mix_export(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                        const JobTicket& ticket, const std::string& id, const MixOptions& options,
                        const fs::path& chosen) {
  auto exported = mix_export_body(studio, catalogue, emitter, ticket, id, options, chosen);
  // Errors of the body pass through the ticket at this one place, so its early returns need not
  // tell a cancel from another failure.
  if (!exported) return Unexpected(ticket.failure(std::move(exported).error()));
  return exported;
}

Result<Json> export_mix(Studio& studio, const Catalogue& catalogue, Dialogs& dialogs, Emitter& emitter,
                        const JobTicket& ticket, const std::string& id, const MixOptions& options, std::string title) {
  if (!known_format(options.format)) return Unexpected(error_invalid("unknown file format"));
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  const std::string upper = options.format == "wav" ? "WAV" : options.format == "mp3" ? "MP3" : "MP4";
  // For a project "abc" this suggests "abc-voiced.mp4", "abc-mix.wav" or "abc-mix.mp3".
  const std::string suggested =
      id + (options.format == "mp4" ? "-voiced." : "-mix.") + options.format;
  const auto chosen = dialogs.save_file(
      DialogRequest{std::move(*checked), {FileFilter{upper, {options.format}}}, std::nullopt, suggested});
  // Closing the dialog is a success with null, and no project has been claimed yet.
  if (!chosen) return Json(nullptr);
  return mix_export(studio, catalogue, emitter, ticket, id, options, *chosen);
}

}  // namespace dubdesk
