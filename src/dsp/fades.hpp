#pragma once
// Gain curves of fades and crossfades.
#include <cstddef>

namespace dubdesk {

struct FadeGains {
  double out = 1;  // of the signal fading out
  double in = 0;   // of the signal fading in
  bool operator==(const FadeGains&) const = default;
};

// Equal power (cos, sin of a quarter turn) at step k of an n-step crossfade, read at the
// middle of the step, so that neither end reaches a gain of exactly 0 or 1.
FadeGains equal_power_fade(std::size_t k, std::size_t n);

// At t of a crossfade (0..1) between signals of likeness c (their correlation, 0..1):
// equal gain for alike signals (c = 1), equal power for unrelated ones (c = 0), the power of
// the sum kept in between. Both clamped to 0..1.
FadeGains likeness_crossfade(double t, double c);

}  // namespace dubdesk
