/*
 * Computes gain pairs for crossfades.
 */
#include "dsp/fades.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dubdesk {

FadeGains equal_power_fade(std::size_t k, std::size_t n) {
  const double theta =
      (static_cast<double>(k) + 0.5) / static_cast<double>(n) * std::numbers::pi / 2;
  return {std::cos(theta), std::sin(theta)};
}

FadeGains likeness_crossfade(double t, double c) {
  t = std::clamp(t, 0.0, 1.0);
  c = std::clamp(c, 0.0, 1.0);
  const double s = std::pow(std::sin(t * std::numbers::pi / 2), 2);
  const double d = 1 - s;
  // Scales by the level of the weighted sum: c = 1 gives k = 1, while c = 0 at t = 0.5 gives both
  // gains 0.707.
  const double k = 1 / std::sqrt(s * s + d * d + 2 * c * s * d);
  return {d * k, s * k};
}

}  // namespace dubdesk
