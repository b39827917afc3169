#pragma once
// The runners of the FFmpeg tool: to its end, under a cancel ticket, or while reading its
// progress channel. Each blocks the calling thread until the tool has ended (or has been
// killed and reaped) and drains the tool's error output all along, so the tool never
// stalls on a full pipe. The error output becomes text with ill-formed UTF-8 replaced by
// U+FFFD, so one bad byte never blanks a failure's detail or hides a loudness summary.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auto/job_ticket.hpp"
#include "core/error.hpp"

namespace dubdesk {

using Args = std::vector<std::string>;

// What a run with a progress channel found.
struct FfmpegStats {
  std::optional<double> lufs;  // the integrated loudness of an ebur128 summary, when valid
  std::uint64_t frames = 0;    // the last "frame" of the progress channel
  std::uint64_t dup = 0;       // the last "dup_frames"
  std::uint64_t drop = 0;      // the last "drop_frames"
  bool operator==(const FfmpegStats&) const = default;
};

// Progress as a value in [from, to] (from ≤ to, neither NaN) over an output expected to
// last `duration` seconds.
struct ProgressRange {
  std::function<void(double)> report;
  double from = 0.0;
  double to = 1.0;
  double duration = 0.0;
};

// Progress as the stage text and a fraction held to [0, 1].
struct ProgressStage {
  std::function<void(std::string_view stage, double fraction)> report;
  std::string stage;
  double duration = 0.0;
};

// Runs the tool with `args` after "-nostdin" "-hide_banner", in `folder` when given, and
// gives its error output. "ffmpeg.spawn" when it cannot start, "io" when waiting fails,
// "ffmpeg.failed" (the tail of its error output) when it exits with another code than 0.
Result<std::string> run_ffmpeg(const std::filesystem::path& tool, const Args& args,
                               const std::optional<std::filesystem::path>& folder = std::nullopt);

// Without a ticket exactly run_ffmpeg. With one: "cancelled" without starting the tool when
// the ticket is stale already; otherwise the tool's output goes to the null device and the
// child is polled every 10 ms; a ticket gone stale while it runs kills it and gives
// "cancelled". A child that has ended gives its result even when the ticket went stale.
Result<std::string> run_ffmpeg_cancellable(const std::filesystem::path& tool, const Args& args,
                                           const std::optional<std::filesystem::path>& folder,
                                           const std::optional<JobTicket>& ticket);

// Runs the tool with "-progress" "pipe:1" "-nostats" before `args` and reads the progress
// channel on the calling thread, reporting every "out_time_us" value. A progress line that
// is not UTF-8 ends the reading of progress; the channel is still drained to its end. The
// stage form checks the ticket before each line and once more after the tool has ended;
// a stale ticket kills the tool (when still running) and gives "cancelled".
Result<FfmpegStats> run_ffmpeg_progress(const std::filesystem::path& tool, const Args& args,
                                        const ProgressRange& sink);
Result<FfmpegStats> run_ffmpeg_progress(const std::filesystem::path& tool, const Args& args,
                                        const ProgressStage& sink, const JobTicket& ticket);

}  // namespace dubdesk
