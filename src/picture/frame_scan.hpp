#pragma once
// The frame scan of a film being imported: the presentation time of every picture frame,
// read without decoding, gives the exact rate, whether the frames come evenly, the frame
// count and, with the probe, the timecode origin.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "ffmpeg/probe.hpp"
#include "timecode/rate.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

struct FrameScan {
  std::uint64_t frames = 0;     // distinct frame times read
  double fps = 0.0;             // 1 ÷ (time base × typical step)
  std::uint64_t irregular = 0;  // steps off the typical step by more than the tolerance
  bool operator==(const FrameScan&) const = default;
};

struct RateDecision {
  Rate rate;
  bool vfr = false;      // the frames are unevenly spaced
  bool scanned = false;  // the scan succeeded, its frame count can be used
  bool operator==(const RateDecision&) const = default;
};

// The frame times of a frame checksum listing, line by line. Times count only while the
// stream's time base ("#tb 0: num/den") is known; a time base that does not read makes it
// unknown again.
class FrameTimeReader {
 public:
  // True when the line gave a time that was kept.
  bool read_line(std::string_view line);
  std::optional<double> time_base() const { return time_base_; }
  const std::vector<std::int64_t>& times() const { return times_; }
  std::vector<std::int64_t> take_times() { return std::move(times_); }

 private:
  std::optional<double> time_base_;
  std::vector<std::int64_t> times_;
};

// The scan's figures from the kept times (any order, repeats allowed) at the time base.
// "media.fewFrames" with fewer than two distinct times.
Result<FrameScan> summarize_frame_times(std::vector<std::int64_t> times, double time_base);

// Copies the first picture stream into the frame checksum format and reads its times
// under the job's ticket ("cancelled", the tool killed). Every 2048 kept times the job
// reports "scan" with the time reached ÷ the duration. "ffmpeg.spawn" ("detail"), "io" when
// waiting fails, "media.framesUnreadable" ("file") for a failed run or no time base, and
// the errors of summarize_frame_times.
Result<FrameScan> scan_frames(const std::filesystem::path& tool, const std::filesystem::path& film,
                              double duration, Job& job);

// The project's rate from the scan (a failed scan falls back to the probe's fps; an uneven
// one to the probe's tbr). "cancelled" passes through; "media.frameRate" when no usable
// rate comes out.
Result<RateDecision> decide_rate(const Result<FrameScan>& scan, const Probe& probe);

// The scan's count for an even, scanned film; otherwise the rate × the duration, rounded.
std::uint64_t film_frames(const RateDecision& decision, const Result<FrameScan>& scan,
                          double duration);

// The probe's timecode tag at the rate when it parses, else the rate's default origin.
Timecode origin_timecode(const Probe& probe, Rate rate);

}  // namespace dubdesk
