/*
 * Fills the staging folder in a fixed order: plan files, raw takes, reports, then the manifest.
 * Sources come from the processed cue files, the project's takes or, for carried clips, the
 * existing destination. The progress callback is asked before each item, and its failure is
 * returned like any write error, so it is also the way to stop the work.
 */
#include "export/delivery/stems_writer.hpp"

#include <system_error>

#include "core/files.hpp"
#include "export/delivery/bwf_take.hpp"
#include "export/delivery/delivery_manifest.hpp"
#include "export/delivery/delivery_reports.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// Cuts leading silence below -55 dB to 10 ms, then (reversed) trailing silence to 30 ms.
constexpr std::string_view kTrimFilter =
    "silenceremove=start_periods=1:start_threshold=-55dB:start_silence=0.01,areverse,"
    "silenceremove=start_periods=1:start_threshold=-55dB:start_silence=0.03,areverse";

AppError writer_failed(std::string_view file, std::string detail) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", std::string(file)).with_detail(detail);
}

Status make_parent(const fs::path& target, std::string_view file) {
  // Folders that already exist are no error, so files sharing a parent can each call this.
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Unexpected(writer_failed(file, ec.message()));
  return {};
}

// The dash keeps the role's place in the description: line, role and take read "L1 - 2" when there
// is no role.
std::string role_word(const std::optional<ScriptRole>& role) { return role ? role->id : "-"; }

Status copy_carried(const DeliveryContext& context, const PlanFile& file) {
  const fs::path target = context.staging / file.path;
  if (auto made = make_parent(target, file.path); !made) return made;
  std::error_code ec;
  // Reads from the destination itself, so this has to happen before the install changes anything
  // there.
  fs::copy_file(context.destination / file.path, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return Unexpected(writer_failed(file.path, ec.message()));
  return {};
}

Status render_line_file(const DeliveryContext& context, const PlanFile& file) {
  const fs::path target = context.staging / file.lines_path;
  if (auto made = make_parent(target, file.lines_path); !made) return made;
  // "-y" lets ffmpeg overwrite without asking, and "-map_metadata -1" keeps the source's metadata
  // out of the line file.
  Args args = {"-y", "-v", "error", "-i", (context.processed / file.cue_file).string(), "-map_metadata", "-1"};
  if (context.options.trim) args.insert(args.end(), {"-af", std::string(kTrimFilter)});
  // Output options apply to the file named after them, so the target path must stay last and the
  // trim filter must be inserted before it. The result is 48 kHz mono with 24-bit samples.
  args.insert(args.end(), {"-ar", "48000", "-ac", "1", "-c:a", "pcm_s24le", target.string()});
  auto ran = FfmpegRun(context.line_files.ffmpeg, std::move(args)).run();
  if (!ran) return Unexpected(std::move(ran.error()).with_string("file", file.lines_path));
  return {};
}

Status write_report(const fs::path& folder, std::string_view name, std::string_view text) {
  if (auto written = write_file_atomic(folder / name, text); !written) {
    return Unexpected(writer_failed(name, error_detail(written.error())));
  }
  return {};
}

}  // namespace

Status write_stems_package(const DeliveryContext& context) {
  const bool lines = context.options.lines;
  const std::uint64_t step = lines ? 2 : 1;
  // With ten files, line files on and three raw takes this is 2 * 10 + 3 = 23. The first raw take
  // then reports 20 and the last 22, and the closing call reports 23.
  const std::uint64_t total = step * context.files.size() + context.raw_takes.size();
  std::uint64_t done = 0;
  for (const PlanFile& file : context.files) {
    // Asked before the work, so done counts finished steps and a refusal leaves this file
    // unwritten.
    if (auto going = context.progress(done, total, file.line); !going) return going;
    done += step;
    if (file.carried) {
      if (auto copied = copy_carried(context, file); !copied) return copied;
    } else if (auto written = write_bwf_take(context.bwf, context.processed / file.cue_file, file.path,
                                             file.start, file.line + " " + role_word(file.role) + " " + file.take);
               !written) {
      return written;
    }
    // Carried clips get a line file too; it is rendered from the processed cue file, not copied
    // from the previous delivery.
    if (lines) {
      if (auto rendered = render_line_file(context, file); !rendered) return rendered;
    }
  }
  for (const RawTake& take : context.raw_takes) {
    if (auto going = context.progress(done++, total, take.line); !going) return going;
    // A take without a start is passed on with start 0; the raw take list is where it remains
    // recognizable as "unplaced".
    if (auto written = write_bwf_take(context.bwf, context.project_folder / "takes" / take.file, take.path,
                                      take.start.value_or(0),
                                      take.line + " " + role_word(take.role) + " " + take.file + " raw");
        !written) {
      return written;
    }
  }
  if (auto going = context.progress(total, total, ""); !going) return going;
  // All three texts are built before the first is written.
  const std::pair<std::string_view, std::string> reports[] = {
      {"cue-sheet.csv", cue_sheet_csv(context.files, context.timecode, context.fps)},
      {"voice.srt", voice_srt(context.files, context.fps)},
      {"voice.vtt", voice_vtt(context.files, context.fps)},
  };
  for (const auto& [name, text] : reports) {
    if (auto written = write_report(context.staging, name, text); !written) return written;
  }
  if (context.raw) {
    std::error_code ec;
    // Needed even when there are no raw takes, because the list is still written and then holds
    // only its header.
    fs::create_directories(context.staging / "raw", ec);
    if (ec) return Unexpected(writer_failed("raw/takes.csv", ec.message()));
    if (auto written = write_report(context.staging, "raw/takes.csv", raw_takes_csv(context.raw_takes, context.timecode));
        !written) {
      return written;
    }
  }
  return write_delivery_manifest(context);
}

}  // namespace dubdesk
