/*
 * Turns measured frame rates into exact fractions, and derives from a fraction the whole rate and
 * the drop-frame figures that timecode counting needs. Ratios are compared and rounded as doubles,
 * while the results are unsigned 32-bit numbers.
 */
#include "timecode/rate.hpp"

#include <cmath>
#include <numeric>

namespace dubdesk {
namespace {

constexpr double kMaxU32 = 4294967295.0;

// Rounds halves away from zero and holds the result to the unsigned 32-bit range.
std::uint32_t round_to_u32(double value) {
  // Casting a NaN or an out-of-range double to an integer is undefined, so both are caught before
  // the cast; a positive num over 0 is infinite and gives 4294967295.
  if (std::isnan(value) || value <= 0) return 0;
  const double rounded = std::round(value);
  return rounded >= kMaxU32 ? 4294967295u : static_cast<std::uint32_t>(rounded);
}

double rate_value(Rate rate) {
  return static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

}  // namespace

std::uint32_t nominal_fps(Rate rate) { return round_to_u32(rate_value(rate)); }

bool is_usable_rate(Rate rate) { return rate.num > 0 && rate.den > 0 && nominal_fps(rate) > 0; }

bool is_drop_rate(Rate rate) {
  if (rate.den != 1001) return false;
  // 30000/1001 rounds to 30 and passes; 24000/1001 rounds to 24 and does not.
  const std::uint32_t nominal = round_to_u32(static_cast<double>(rate.num) / 1001.0);
  return nominal > 0 && nominal % 30 == 0;
}

// The division comes first and truncates, so 48 gives 2, not 3.
std::uint32_t drops_per_minute(std::uint32_t nominal) { return nominal / 30 * 2; }

std::optional<Rate> nearest_standard_rate(double fps) {
  Rate best = kStandardRates.front();
  double best_distance = std::abs(rate_value(best) - fps);
  for (const Rate& rate : kStandardRates) {
    const double distance = std::abs(rate_value(rate) - fps);
    if (distance < best_distance) {
      best = rate;
      best_distance = distance;
    }
  }
  // The tolerance is relative: near 24 it is about 0.012. So 23.98 snaps to 24000/1001, while 24.5
  // snaps to nothing.
  if (best_distance <= rate_value(best) * 0.0005) return best;
  return std::nullopt;
}

std::optional<Rate> rate_from_fps(double fps) {
  if (!std::isfinite(fps) || fps <= 0.5 || fps > 1000) return std::nullopt;
  if (auto standard = nearest_standard_rate(fps)) return standard;
  // The range check above keeps num between 500 and 1000000, so the divisor is never 0.
  const std::uint32_t num = round_to_u32(fps * 1000);
  const std::uint32_t divisor = std::gcd(num, 1000u);
  return Rate{num / divisor, 1000 / divisor};
}

Json rate_to_json(Rate rate) {
  Json out = Json::object();
  out["num"] = rate.num;
  out["den"] = rate.den;
  return out;
}

}  // namespace dubdesk
