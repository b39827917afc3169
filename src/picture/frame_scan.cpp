/*
 * Works out a film's frame rate and frame count from packet times that ffmpeg lists without
 * decoding. scan_frames feeds each output line to a FrameTimeReader, whose times
 * summarize_frame_times sorts and reduces to a count, a rate and a number of uneven steps.
 * decide_rate turns that result, or its failure, into a project rate, and film_frames relies on
 * the flags set there to choose between counting and calculating. Times stay in whole ticks of the
 * stream's time base until the final figures, so no rounding builds up.
 */
#include "picture/frame_scan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/files.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/output_lines.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kReportEvery = 2048;

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An optional sign and digits only, within the signed 64-bit range.
std::optional<std::int64_t> read_i64(std::string_view text) {
  // Digits are checked by hand so that blanks, a lone sign or a doubled one like "+-5" are refused
  // instead of partly read.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  // from_chars accepts a leading minus but no plus, so the plus is dropped. A value beyond 64 bits
  // then fails through ec.
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The time base of a "#tb 0:" line; none when it does not read.
std::optional<double> read_time_base(std::string_view rest) {
  // For " 1/24000" both sides of the slash are read as numbers and divided, giving seconds per
  // tick.
  rest = trim(rest);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto num = read_float(trim(rest.substr(0, slash)));
  const auto den = read_float(trim(rest.substr(slash + 1)));
  if (!num || !den) return std::nullopt;
  return *num / *den;
}

// The third comma-separated field of a frame line.
std::optional<std::int64_t> frame_time(std::string_view line) {
  // In "0, 2002, 1001, 1001, 512, ..." the text between the second and third commas is the
  // presentation time, 1001. The third comma may be absent; lines with fewer than two commas give
  // nothing.
  const auto first = line.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = line.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto third = line.find(',', second + 1);
  const auto field = line.substr(second + 1, third == std::string_view::npos
                                                  ? std::string_view::npos
                                                  : third - second - 1);
  return read_i64(trim(field));
}

// The distance between two ascending times; exact even across the whole signed range.
std::uint64_t step_between(std::int64_t earlier, std::int64_t later) {
  // Unsigned subtraction wraps to the right distance, as from -2 to 3 gives 5, where a signed one
  // could overflow.
  return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

// The length of one frame: the mean of the steps that span a single frame, those within
// half the median step of it. A missing frame time (a step of two frames) or an outlier
// then leaves the rate alone, while the mean keeps the precision that a coarse time base
// takes from each step (24000/1001 at 1/1000 steps 41 and 42).
double typical_step(const std::vector<std::int64_t>& sorted) {
  // Needs at least two strictly ascending times: an empty list would wrap the reserve size, and
  // repeated times could make the median zero, leaving nothing to average.
  std::vector<std::uint64_t> steps;
  steps.reserve(sorted.size() - 1);
  for (std::size_t i = 1; i < sorted.size(); ++i) steps.push_back(step_between(sorted[i - 1], sorted[i]));
  // With an even number of steps this takes the lower middle one: index 1 of four. nth_element
  // orders only as much as that needs.
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  const double median = static_cast<double>(*middle);
  double sum = 0;
  std::size_t count = 0;
  for (const std::uint64_t s : steps) {
    // Steps 41, 42, 42 and 83 have the median 42. The 83 lies 41 away, beyond the limit of 21, so
    // the mean is 125 / 3, about 41.67. The median always passes its own test, so count is at
    // least one.
    if (std::fabs(static_cast<double>(s) - median) < median / 2) {
      sum += static_cast<double>(s);
      ++count;
    }
  }
  return sum / static_cast<double>(count);
}

}  // namespace

bool FrameTimeReader::read_line(std::string_view line) {
  constexpr std::string_view tb = "#tb 0:";
  // A time base line replaces the known value, or clears it when unreadable, and returns false
  // because it carries no frame time.
  if (line.size() >= tb.size() && line.substr(0, tb.size()) == tb) {
    time_base_ = read_time_base(line.substr(tb.size()));
    return false;
  }
  const auto time = frame_time(line);
  if (!time || !time_base_) return false;
  times_.push_back(*time);
  return true;
}

Result<FrameScan> summarize_frame_times(std::vector<std::int64_t> times, double time_base) {
  // Packets are copied in stored order, which differs from presentation order when frames are
  // predicted from later ones. Sorting and removing repeats gives typical_step the strictly
  // ascending times it requires.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.size() < 2 || times.back() <= times.front()) {
    return Unexpected(error_new(ErrorCode::MediaFewFrames));
  }
  const auto n = times.size();
  const double step = typical_step(times);
  // The limit is 5% of the step but at least 1.5 ticks, so rounding to whole ticks does not count
  // as uneven. A step of 1001 allows 50.05 ticks; a step of 20 would allow only 1, so 1.5 applies.
  const double tolerance = std::max(0.05 * step, 1.5);
  std::uint64_t irregular = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (std::fabs(static_cast<double>(step_between(times[i - 1], times[i])) - step) > tolerance) {
      ++irregular;
    }
  }
  // With a time base of 1/24000 and a step of 1001 this gives about 23.976 frames per second.
  return FrameScan{n, 1.0 / (time_base * step), irregular};
}

Result<FrameScan> scan_frames(const std::filesystem::path& tool, const std::filesystem::path& film,
                              double duration, Job& job) {
  FrameTimeReader reader;
  const auto ended =
      FfmpegRun(tool, {"-loglevel", "error", "-i", film.string(), "-map", "0:v:0", "-c", "copy",
                       "-f", "framecrc", "pipe:1"})
          .under(job.ticket())
          .discard_errors()
          .to_reader([&](ByteReader& output) {
            read_lines(output, [&](std::string_view line) {
              // read_line comes first so that every line is consumed. Testing its result also
              // stops a later line without a time from repeating a report while the count stands
              // at a multiple of 2048. A kept time implies a known time base, so the dereference
              // below holds.
              if (!reader.read_line(line) || reader.times().size() % kReportEvery != 0) return;
              const double reached =
                  static_cast<double>(reader.times().back()) * *reader.time_base();
              job.report("scan", std::clamp(reached / duration, 0.0, 1.0));
            });
          });
  if (!ended) return Unexpected(ended.error());
  if (ended->code != 0 || !reader.time_base()) {
    return Unexpected(
        error_new(ErrorCode::MediaFramesUnreadable).with_string("file", file_name_text(film)));
  }
  return summarize_frame_times(reader.take_times(), *reader.time_base());
}

Result<RateDecision> decide_rate(const Result<FrameScan>& scan, const Probe& probe) {
  // Cancelling must end the import; treated as an ordinary failed scan it would fall back to the
  // probe's rate and carry on.
  if (!scan && scan.error().code == ErrorCode::Cancelled) return Unexpected(scan.error());
  std::optional<Rate> rate;
  RateDecision decision;
  if (!scan) {
    rate = rate_from_fps(probe.fps);
  } else if (scan->irregular == 0) {
    rate = rate_from_fps(scan->fps);
    decision.scanned = true;
  } else {
    // Uneven steps give no single rate, so the probe's tbr is matched to a standard rate first and
    // converted as it stands only when none matches.
    rate = nearest_standard_rate(probe.tbr);
    if (!rate) rate = rate_from_fps(probe.tbr);
    decision.vfr = true;
    decision.scanned = true;
  }
  if (!rate) return Unexpected(error_new(ErrorCode::MediaFrameRate));
  decision.rate = *rate;
  return decision;
}

std::uint64_t film_frames(const RateDecision& decision, const Result<FrameScan>& scan,
                          double duration) {
  // Only an even scan's count matches the constant rate of the project. Otherwise 24000/1001 over
  // 10 seconds gives 239.76, rounded to 240.
  if (decision.scanned && !decision.vfr && scan) return scan->frames;
  const double frames = std::round(static_cast<double>(decision.rate.num) /
                                   static_cast<double>(decision.rate.den) * duration);
  // Converting NaN, a negative or a too large double to an integer is undefined, so these cases
  // are settled before the cast. The literal below rounds to 2^64 as a double, which is why the
  // comparison includes equality.
  if (std::isnan(frames) || frames <= 0) return 0;
  if (frames >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(frames);
}

Timecode origin_timecode(const Probe& probe, Rate rate) {
  if (probe.timecode) {
    if (auto parsed = parse_timecode(*probe.timecode, rate)) return *parsed;
  }
  return default_timecode(rate);
}

}  // namespace dubdesk
