/*
 * Checks the gain pairs of two crossfades: one by step index with constant power, one by position
 * t whose law depends on how alike the two signals are.
 */
#include "dsp/fades.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace dubdesk {
namespace {

TEST(Fades, EqualPowerStepsKeepThePowerAndNeverReachTheEnds) {
  constexpr std::size_t kSteps = 8;
  for (std::size_t k = 0; k < kSteps; ++k) {
    const FadeGains g = equal_power_fade(k, kSteps);
    EXPECT_NEAR(g.out * g.out + g.in * g.in, 1.0, 1e-12) << k;
    EXPECT_GT(g.out, 0.0) << k;
    EXPECT_GT(g.in, 0.0) << k;
    // Step k out is step n - 1 - k in: the curve is symmetric about its middle.
    EXPECT_NEAR(g.out, equal_power_fade(kSteps - 1 - k, kSteps).in, 1e-12) << k;
  }
  EXPECT_LT(equal_power_fade(0, kSteps).in, equal_power_fade(1, kSteps).in);
  // A single step sits at the middle of the curve, so both gains are the square root of one half.
  EXPECT_DOUBLE_EQ(equal_power_fade(0, 1).in, std::sqrt(0.5));
}

TEST(Fades, LikenessOneKeepsGainAndZeroKeepsPower) {
  // 0.125 is exact in binary, so the loop does reach t = 1.0.
  for (double t = 0; t <= 1.0; t += 0.125) {
    const FadeGains alike = likeness_crossfade(t, 1);
    EXPECT_NEAR(alike.out + alike.in, 1.0, 1e-12) << t;
    const FadeGains unrelated = likeness_crossfade(t, 0);
    EXPECT_NEAR(unrelated.out * unrelated.out + unrelated.in * unrelated.in, 1.0, 1e-12) << t;
    // A negative likeness counts as none.
    EXPECT_EQ(likeness_crossfade(t, -0.5), likeness_crossfade(t, 0));
  }
  EXPECT_EQ(likeness_crossfade(0, 0.5), (FadeGains{1, 0}));
  // A position past the end is held at the end: 2 reads as 1.
  EXPECT_EQ(likeness_crossfade(2, 0.5), (FadeGains{0, 1}));
}

}  // namespace
}  // namespace dubdesk
