/*
 * Converts timecode text to a frame count at the nominal rate and back. parse_timecode splits the
 * text, checks the field ranges and has timecode_frame_number subtract the labels that drop-frame
 * counting skips; format_timecode adds them back before it divides the count into fields. Both
 * directions must use the same nominal rate and drop count, or a label would not survive the round
 * trip. Products are taken in 128 bits, where 32-bit fields and 64-bit counts cannot overflow.
 */
#include "timecode/timecode.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

AppError format_error(std::string_view trimmed) {
  return error_new(ErrorCode::TimecodeFormat).with_string("tc", std::string(trimmed));
}

bool is_separator(char c) { return c == ':' || c == ';' || c == '.' || c == ','; }

bool asks_for_drop(std::string_view text) {
  return text.find_first_of(";.,") != std::string_view::npos;
}

std::optional<std::uint32_t> parse_field(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    // The value is at most 4294967295 before each step, so the 64-bit product cannot overflow
    // before the check below.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Pads short values but does not cut long ones, so an unwrapped negative label can show 100 hours
// or more.
void append_two_digits(std::string& out, std::uint64_t value) {
  if (value < 10) out += '0';
  out += std::to_string(value);
}

}  // namespace

Timecode default_timecode(Rate rate) { return Timecode{rate, 0, is_drop_rate(rate)}; }

Result<std::vector<std::uint32_t>> split_timecode_fields(std::string_view text) {
  std::vector<std::uint32_t> fields;
  std::size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the final field. An
  // empty text therefore yields one empty field, which is an error.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_separator(text[i])) continue;
    auto field = parse_field(text.substr(start, i - start));
    if (!field) return Unexpected(format_error(text));
    fields.push_back(*field);
    start = i + 1;
  }
  return fields;
}

std::optional<std::int64_t> timecode_frame_number(std::uint32_t hours, std::uint32_t minutes,
                                                  std::uint32_t seconds, std::uint32_t frames,
                                                  std::uint32_t nominal, bool drop) {
  const std::uint32_t per_minute = drop ? drops_per_minute(nominal) : 0;
  // At nominal 30, 00:01:00;00 and 00:01:00;01 do not exist, while 00:01:00;02 is frame 1800.
  // Minutes divisible by ten skip nothing.
  if (drop && minutes % 10 != 0 && seconds == 0 && frames < per_minute) return std::nullopt;
  // Every minute but each tenth skips labels, 54 in an hour: 01:00:00;00 at nominal 30 is 108000 -
  // 2 * 54 = 107892.
  const Int128 total_minutes = Int128(60) * hours + minutes;
  const Int128 count = Int128(nominal) * (Int128(3600) * hours + Int128(60) * minutes + seconds) +
                       frames - Int128(per_minute) * (total_minutes - total_minutes / 10);
  if (count > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return static_cast<std::int64_t>(count);
}

Result<Timecode> parse_timecode(std::string_view text, Rate rate) {
  const std::string_view trimmed = trim_white_space(text);
  const bool drop = asks_for_drop(trimmed);
  // Tested before the fields are split, so a malformed text with a ";" at 25/1 reports the drop
  // rate, not the format.
  if (drop && !is_drop_rate(rate)) return Unexpected(error_new(ErrorCode::TimecodeDropRate));
  auto fields = split_timecode_fields(trimmed);
  if (!fields) return Unexpected(std::move(fields.error()));
  if (fields->size() != 4) return Unexpected(format_error(trimmed));
  const std::uint32_t nominal = nominal_fps(rate);
  const std::uint32_t hours = (*fields)[0], minutes = (*fields)[1], seconds = (*fields)[2],
                      frames = (*fields)[3];
  if (!is_usable_rate(rate) || hours >= 24 || minutes >= 60 || seconds >= 60 ||
      frames >= nominal) {
    return Unexpected(format_error(trimmed));
  }
  auto origin = timecode_frame_number(hours, minutes, seconds, frames, nominal, drop);
  if (!origin) {
    return Unexpected(
        error_new(ErrorCode::TimecodeDropFrame).with_string("tc", std::string(trimmed)));
  }
  return Timecode{rate, *origin, drop};
}

std::string format_timecode(const Timecode& tc, std::int64_t frames) {
  const UInt128 n = std::max<std::uint32_t>(nominal_fps(tc.rate), 1);
  const UInt128 d = tc.drop ? drops_per_minute(static_cast<std::uint32_t>(n)) : 0;
  const UInt128 ten_minute_drops = 9 * d;
  const Int128 a = Int128(tc.origin) + frames;

  std::string out;
  UInt128 c = 0;
  if (tc.origin != 0 || a >= 0) {
    // A day is 144 blocks of ten minutes, 144 * (18000 - 18) = 2589408 frames for drop-frame at
    // nominal 30. The remainder takes the sign of a, so a negative one is lifted by a day.
    const Int128 day = Int128(144) * (Int128(600) * Int128(n) - Int128(ten_minute_drops));
    const Int128 rest = a % day;
    c = static_cast<UInt128>(rest < 0 ? rest + day : rest);
  } else {
    out = "\u2212";
    c = static_cast<UInt128>(-a);
  }
  if (tc.drop) {
    const UInt128 per_ten = 600 * n - ten_minute_drops;
    const UInt128 q = c / per_ten;
    const UInt128 r = c % per_ten;
    // Puts back the skipped labels: 9 * d for each full ten minutes, then d for each later minute
    // begun in the current block. At nominal 30, c = 1800 gives (1800 - 2) / 1798 = 1, so c
    // becomes 1802 and prints as 00:01:00;02. The test r < d keeps the unsigned subtraction from
    // wrapping.
    c += ten_minute_drops * q + (r < d ? 0 : d * ((r - d) / (60 * n - d)));
  }
  append_two_digits(out, static_cast<std::uint64_t>(c / (3600 * n)));
  out += ':';
  append_two_digits(out, static_cast<std::uint64_t>(c / (60 * n) % 60));
  out += ':';
  append_two_digits(out, static_cast<std::uint64_t>(c / n % 60));
  out += tc.drop ? ';' : ':';
  append_two_digits(out, static_cast<std::uint64_t>(c % n));
  return out;
}

std::uint64_t origin_sample(const Timecode& tc) {
  if (tc.rate.num == 0) return 0;
  // Multiplying before dividing truncates only once. An origin of 108000 at 30000/1001 gives
  // 172972800 samples. The cast expects an origin that is not negative.
  const UInt128 samples = UInt128(static_cast<std::uint64_t>(tc.origin)) * tc.rate.den * 48000;
  return static_cast<std::uint64_t>(samples / tc.rate.num);
}

}  // namespace dubdesk
