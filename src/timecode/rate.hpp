#pragma once
// Exact frame rates: the fraction itself, the whole rate that timecode fields count at,
// and the snapping of a measured rate to a fraction.
#include <array>
#include <cstdint>
#include <optional>

#include "core/json/json.hpp"

namespace dubdesk {

struct Rate {
  std::uint32_t num = 0;  // frames
  std::uint32_t den = 0;  // seconds
  bool operator==(const Rate&) const = default;
};

// The rates a measured rate snaps to; on equal distance the earlier one wins.
inline constexpr std::array<Rate, 12> kStandardRates = {{
    {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {48000, 1001},
    {48, 1}, {50, 1}, {60000, 1001}, {60, 1}, {120000, 1001}, {120, 1},
}};

// num ÷ den rounded to a whole number, halves away from zero, held to 0..4294967295
// (0 for 0/0). Every timecode field and drop count is reckoned at this rate.
std::uint32_t nominal_fps(Rate rate);

// Both fields above 0 and a nominal rate of at least 1: a frame count needs a whole
// rate to divide by, so a rate below half a frame per second is as unusable as a zero.
bool is_usable_rate(Rate rate);

// Drop-frame labels exist only for x/1001 rates whose nominal rate is a multiple of 30
// (29.97, 59.94, 119.88).
bool is_drop_rate(Rate rate);

// Labels skipped at the start of a minute: 2 at 30, 4 at 60, 8 at 120, 0 below 30.
std::uint32_t drops_per_minute(std::uint32_t nominal);

// The standard rate nearest to fps when it lies within 5 × 10⁻⁴ of that rate's value.
std::optional<Rate> nearest_standard_rate(double fps);

// An exact rate for a measured one: the standard rate it snaps to, else thousandths
// reduced by their greatest common divisor (12.5 gives 25/2). None when fps is not
// finite, is 0.5 or less, or is over 1000.
std::optional<Rate> rate_from_fps(double fps);

// {"num": num, "den": den}, in that order.
Json rate_to_json(Rate rate);

}  // namespace dubdesk
