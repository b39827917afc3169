/*
 * Turns the progress channel's lines into counters and a time, and a time into a share of the run.
 * The value is read before the key is compared, so an unreadable one leaves the counters alone.
 */
#include "ffmpeg/progress_line.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utf8_text.hpp"
#include "ffmpeg/number_text.hpp"

namespace dubdesk {

std::uint64_t saturating_count(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  // The bound is 2^64, exact as a double; converting a value that high would be undefined.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::optional<double> read_progress_line(std::string_view line, ProgressCounters& counters) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = line.substr(0, equals);
  const auto value = read_float(trim_white_space(line.substr(equals + 1)));
  if (!value) return std::nullopt;
  if (key == "frame") {
    counters.frames = saturating_count(*value);
  } else if (key == "dup_frames") {
    counters.dup = saturating_count(*value);
  } else if (key == "drop_frames") {
    counters.drop = saturating_count(*value);
  } else if (key == "out_time_us") {
    return value;
  }
  return std::nullopt;
}

double done_share(double out_time_us, double duration) {
  // 30000000 microseconds of 120 seconds give 30 / 120 = 0.25.
  return std::clamp(out_time_us / 1000000.0 / duration, 0.0, 1.0);
}

}  // namespace dubdesk
