#pragma once
// The one way the program runs the FFmpeg tool: a run is described (arguments, working
// folder, cancel ticket, what becomes of the error output) and then started in one of the
// output modes below. The tool gets "-nostdin" "-hide_banner" first and reads nothing, and
// every input ("-i") is opened with "-protocol_whitelist" "file,pipe".
// Each mode but spawn blocks the calling thread until the tool has ended, or has been
// killed and reaped. Kept error output is drained on a thread of its own all along, so the tool never
// stalls on a full pipe, and becomes text with ill-formed UTF-8 replaced by U+FFFD.
//
// Every mode answers "cancelled" without starting the tool when the ticket is stale
// already, "ffmpeg.spawn" ("detail") when the tool cannot start and "io" when waiting for
// it fails. Only run and run_progress judge the exit code.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "core/process/child_process.hpp"
#include "core/wav/pipe_fill.hpp"

namespace dubdesk {

using Args = std::vector<std::string>;

// How the tool ended.
struct FfmpegExit {
  int code = 0;        // its exit code, or 128 + the signal that ended it
  std::string output;  // what it wrote on its output, for to_bytes only
  std::string errors;  // the kept error output; empty when it was discarded
  std::string detail;  // what a failure's detail holds of it (failure_detail)
};

// What a run with a progress channel found.
struct FfmpegStats {
  std::optional<double> lufs;  // the integrated loudness of an ebur128 summary, when valid
  std::uint64_t frames = 0;    // the last "frame" of the progress channel
  std::uint64_t dup = 0;       // the last "dup_frames"
  std::uint64_t drop = 0;      // the last "drop_frames"
  bool operator==(const FfmpegStats&) const = default;
};

// The progress of a run as the share of `duration` seconds of output written, 0..1,
// reported under `stage`; a run that is a part of a job reports to a progress_share.
struct ProgressShare {
  std::string stage;
  double duration = 0.0;
};

// Reads the tool's standard output on the calling thread, to its end or as far as it
// wants. Under a ticket each read checks it first; a stale ticket fails the read.
using OutputReader = std::function<void(ByteReader& output)>;

class FfmpegRun {
 public:
  FfmpegRun(std::filesystem::path tool, Args args);

  FfmpegRun& in_folder(std::filesystem::path folder);
  // Cancellable: a ticket gone stale while the tool runs kills it and gives "cancelled".
  FfmpegRun& under(const JobTicket& ticket);
  // The error output goes to the null device.
  FfmpegRun& discard_errors();
  // How many of the error output's last lines a failure's detail keeps; 6 unless set.
  FfmpegRun& detail_lines(std::size_t lines);
  // Runs the prober installed with the tool ("ffprobe" in the tool's folder) in its place;
  // it reads no input of its own and knows no "-nostdin".
  FfmpegRun& prober();

  // Output to the null device. Under a ticket the tool is polled every 10 ms; one that has
  // ended gives its exit even when the ticket went stale meanwhile.
  Result<FfmpegExit> to_null() const;
  // Output to `reader`. Output left unread is closed before the tool is waited for, so a
  // tool still writing fails instead of blocking. Under a ticket it is checked once more
  // after the tool has ended.
  Result<FfmpegExit> to_reader(const OutputReader& reader) const;
  // Output collected whole into FfmpegExit::output.
  Result<FfmpegExit> to_bytes() const;
  // Output as 32-bit floats in the machine's byte order, in pieces of whole samples.
  Result<FfmpegExit> to_floats(const std::function<void(std::span<const float>)>& take) const;

  // Started and left running, for tools that run side by side, each paced by its pipe:
  // `input` and `output` are pipes the caller writes and reads, or the null device; the
  // error output goes to the null device. The caller waits for the tool; a Child let go
  // while the tool runs kills and reaps it. No ticket applies.
  Result<Child> spawn(ChildStream input, ChildStream output) const;

  // to_null judged: the kept error output, "ffmpeg.failed" ("detail") on a non-zero exit.
  Result<std::string> run() const;
  // With "-progress" "pipe:1" "-nostats" before the arguments, reading the progress
  // channel as output and reporting every "out_time_us" to the sink. A progress line that
  // is not UTF-8 ends the reading of progress; the channel is still drained to its end.
  // "ffmpeg.failed" on a non-zero exit.
  Result<FfmpegStats> run_progress(const ProgressShare& share, const ProgressSink& sink) const;

 private:
  ChildCommand command(const Args& lead) const;
  Result<FfmpegExit> output_run(const Args& lead, const OutputReader& reader) const;
  FfmpegExit exit_of(int code, const std::string& error_bytes) const;

  std::filesystem::path tool_;
  Args args_;
  std::optional<std::filesystem::path> folder_;
  std::optional<JobTicket> ticket_;
  bool keep_errors_ = true;
  bool prober_ = false;
  std::size_t detail_lines_ = 6;
};

}  // namespace dubdesk
