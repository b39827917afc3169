/*
 * Turns times into sample positions and adds positions, stopping at the limits of the 64-bit range
 * instead of overflowing.
 */
#include "mix/sample_time.hpp"

#include <cmath>
#include <limits>

namespace dubdesk {

std::int64_t saturating_samples(double value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Casting NaN or an out-of-range double to an integer is undefined, so those cases leave before
  // the cast.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is the first double above the range; -2^63 is the range's own least value.
  if (rounded >= 9223372036854775808.0) return kMax;
  if (rounded <= -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(rounded);
}

// 1.5 ms becomes 72 samples.
std::int64_t ms_to_samples(double ms) { return saturating_samples(ms / 1000 * kTimelineRate); }

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both terms share a sign, so the sign of `b` tells which limit was
  // passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace dubdesk
