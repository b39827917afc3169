#include "dsp/biquad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

// The RMS gain of the section on a sine of `hz` at 48 kHz, once the section has settled.
double sine_gain(const BiquadCoefficients& c, double hz) {
  Biquad section(c);
  double in = 0;
  double out = 0;
  for (int i = 0; i < 96000; ++i) {
    const double x = std::sin(2 * std::numbers::pi * hz * i / 48000);
    const double y = section.step(x);
    if (i >= 48000) {
      in += x * x;
      out += y * y;
    }
  }
  return std::sqrt(out / in);
}

TEST(Biquad, ButterworthPassesAreHalfPowerAtTheirCorner) {
  struct Case {
    std::string name;
    BiquadCoefficients section;
    double hz;
    double gain;
    double near;
  };
  const std::vector<Case> cases = {
      {"high pass at its corner", butterworth_high_pass(120, 48000), 120, std::sqrt(0.5), 1e-3},
      {"high pass an octave under", butterworth_high_pass(120, 48000), 60, 0.2425, 2e-3},
      {"high pass far over", butterworth_high_pass(120, 48000), 4000, 1, 1e-3},
      {"low pass at its corner", butterworth_low_pass(1000, 48000), 1000, std::sqrt(0.5), 1e-3},
      {"low pass an octave over", butterworth_low_pass(1000, 48000), 2000, 0.2425, 5e-3},
      {"low pass far under", butterworth_low_pass(1000, 48000), 20, 1, 1e-3},
  };
  for (const Case& c : cases) EXPECT_NEAR(sine_gain(c.section, c.hz), c.gain, c.near) << c.name;
}

// The coefficients published for 48 kHz, to their 14 decimals.
TEST(Biquad, KWeightingMeetsThePublishedCoefficientsAt48k) {
  const auto stages = k_weighting(48000);
  const BiquadCoefficients shelf{1.53512485958697, -2.69169618940638, 1.19839281085285,
                                 -1.69065929318241, 0.73248077421585};
  const BiquadCoefficients high_pass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  for (int s = 0; s < 2; ++s) {
    const BiquadCoefficients& want = s == 0 ? shelf : high_pass;
    const BiquadCoefficients& got = stages[s];
    EXPECT_NEAR(got.b0, want.b0, 1e-9) << s;
    EXPECT_NEAR(got.b1, want.b1, 1e-9) << s;
    EXPECT_NEAR(got.b2, want.b2, 1e-9) << s;
    EXPECT_NEAR(got.a1, want.a1, 1e-9) << s;
    EXPECT_NEAR(got.a2, want.a2, 1e-9) << s;
  }
  // At 44.1 kHz the shelf still lifts the top by about 4 dB and the high pass cuts the bottom.
  const auto other = k_weighting(44100);
  EXPECT_NEAR(20 * std::log10(sine_gain(other[0], 10000)), 4.0, 0.1);
  EXPECT_LT(sine_gain(other[1], 10), 0.1);
}

}  // namespace
}  // namespace dubdesk
