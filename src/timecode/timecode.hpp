#pragma once
// SMPTE timecode: a film's time origin, the labels of frames, and their text
// ("01:00:00:00", drop-frame "00:59:59;29").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "timecode/rate.hpp"

namespace dubdesk {

struct Timecode {
  Rate rate;
  // The label of the first picture frame as a frame count since 00:00:00:00 at the
  // nominal rate, the labels that drop-frame counting skips left out.
  std::int64_t origin = 0;
  bool drop = false;  // labels are counted drop-frame
  bool operator==(const Timecode&) const = default;
};

// Origin 0, drop-frame exactly when the rate is a drop rate.
Timecode default_timecode(Rate rate);

// The fields of a timecode text, split at every ":", ";", "." and "," (empty pieces
// count). Each is ASCII digits with one optional leading "+", at most 4294967295; the
// first that is not gives "timecode.format" ("tc": the text).
Result<std::vector<std::uint32_t>> split_timecode_fields(std::string_view text);

// The frame count of a label at the nominal rate; none for a drop-frame label that the
// counting skips (and for a count beyond the signed 64-bit range). Callers check the
// field ranges themselves.
std::optional<std::int64_t> timecode_frame_number(std::uint32_t hours, std::uint32_t minutes,
                                                  std::uint32_t seconds, std::uint32_t frames,
                                                  std::uint32_t nominal, bool drop);

// The Timecode whose origin is the label in the text (trimmed of white space), at that
// rate. Any ";", "." or "," asks for drop-frame: "timecode.dropRate" unless the rate is a
// drop rate. "timecode.format" ("tc") for a malformed text, a field out of range, or a
// rate that is not usable; "timecode.dropFrame" ("tc") for a label the counting skips.
Result<Timecode> parse_timecode(std::string_view text, Rate rate);

// The label of the frame `frames` after the origin, wrapped into one day; with origin 0 a
// negative count is written unwrapped after "−" (U+2212). The nominal rate counts as at
// least 1 here, so a Timecode of an unusable rate still formats.
std::string format_timecode(const Timecode& tc, std::int64_t frames);

// The origin as a sample position at 48000 Hz (origin × den × 48000 ÷ num, truncated);
// 0 for a rate without frames.
std::uint64_t origin_sample(const Timecode& tc);

}  // namespace dubdesk
