#pragma once
// The tool's progress channel ("-progress pipe:1"): lines of a key, "=" and a value.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dubdesk {

struct ProgressCounters {
  std::uint64_t frames = 0;  // the last "frame"
  std::uint64_t dup = 0;     // the last "dup_frames"
  std::uint64_t drop = 0;    // the last "drop_frames"
  bool operator==(const ProgressCounters&) const = default;
};

// A float as a counter: NaN and negative values give 0, values past the 64-bit range its
// maximum, fractions are cut off.
std::uint64_t saturating_count(double value);

// Reads one line: split at its first "=", the key compared exactly, the value trimmed and
// read as a float. "frame", "dup_frames" and "drop_frames" set their counter; an
// "out_time_us" line gives its value (microseconds of output written). Every other line,
// and one whose value does not read, changes nothing and gives none.
std::optional<double> read_progress_line(std::string_view line, ProgressCounters& counters);

// The share of a run done at `out_time_us` microseconds of output expected to last
// `duration` seconds, held in [0, 1]. A NaN share (no time into no duration) stays NaN.
double done_share(double out_time_us, double duration);

}  // namespace dubdesk
