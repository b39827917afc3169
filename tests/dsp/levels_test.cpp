/*
 * Checks the conversions from power and amplitude to decibels, the mean square they rest on, and
 * the block levels that combine the two. Silence, NaN and values too small to matter must give the
 * finite kSilenceDb, so later arithmetic never meets minus infinity from a silent block.
 */
#include "dsp/levels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

TEST(Levels, SilenceAndNonsenseReadAsTheFloor) {
  struct Case {
    std::string name;
    double value;
    double power;      // power_db of the value
    double amplitude;  // amplitude_db of the value
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The two conversions differ on purpose: a negative power is nonsense and reads as the floor, a
  // negative amplitude counts by its magnitude. 1e-19 is -190 dB as a power but would be -380 dB
  // as an amplitude, so only the latter falls to the floor.
  const std::vector<Case> cases = {
      {"zero", 0.0, kSilenceDb, kSilenceDb},
      {"not a number", nan, kSilenceDb, kSilenceDb},
      {"negative", -0.25, kSilenceDb, 20 * std::log10(0.25)},
      {"full scale", 1.0, 0.0, 0.0},
      {"half", 0.5, 10 * std::log10(0.5), 20 * std::log10(0.5)},
      {"a mean square at the floor", kLevelEpsilon, kSilenceDb, kSilenceDb},
      {"a mean square just over it", 1e-19, -190.0, kSilenceDb},
      {"an amplitude just over it", 2e-10, 10 * std::log10(2e-10), 20 * std::log10(2e-10)},
      {"infinite", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
       std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(power_db(c.value), c.power);
    EXPECT_DOUBLE_EQ(amplitude_db(c.value), c.amplitude);
  }
}

TEST(Levels, MeanSquaresAndBlockLevels) {
  EXPECT_EQ(mean_square(std::vector<float>{}), 0.0);
  EXPECT_DOUBLE_EQ(mean_square(std::vector<float>{0.5F, -0.5F, 1.0F, 0.0F}), 0.375);
  EXPECT_DOUBLE_EQ(mean_square(std::vector<double>{3.0, 4.0}), 12.5);

  // Two loud blocks, a silent one, and a tail shorter than a block that has no level.
  std::vector<float> samples(10, 0.5F);
  samples.insert(samples.end(), 5, 0.0F);
  samples.insert(samples.end(), 3, 1.0F);
  const std::vector<double> levels = block_levels_db(samples, 5, 5);
  // The 18 samples hold whole blocks at 0, 5 and 10; the one at 15 would need two more samples.
  ASSERT_EQ(levels.size(), 3U);
  EXPECT_DOUBLE_EQ(levels[0], 10 * std::log10(0.25));
  EXPECT_DOUBLE_EQ(levels[1], 10 * std::log10(0.25));
  EXPECT_EQ(levels[2], kSilenceDb);
  // Overlapping blocks: one every 3 samples, each of 5.
  const std::vector<double> overlapping = block_levels_db(samples, 5, 3);
  ASSERT_EQ(overlapping.size(), 5U);
  // Block 3 covers samples 9 to 13, and only sample 9 is 0.5.
  EXPECT_DOUBLE_EQ(overlapping[3], 10 * std::log10(0.25 / 5));  // one loud sample in five
  EXPECT_TRUE(block_levels_db(samples, 19, 1).empty());
  EXPECT_TRUE(block_levels_db(samples, 0, 1).empty());
  EXPECT_TRUE(block_levels_db(samples, 5, 0).empty());
}

}  // namespace
}  // namespace dubdesk
