// Exact frame rates: nominal rates, drop rates and snapping measured rates to fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "timecode/rate.hpp"
#include "timecode_print.hpp"

namespace dubdesk {
namespace {

// The drop count depends on the nominal rate alone, while the drop flag needs the exact fraction:
// 30/1 and 30000/1001 both give 2 drops, but only the second is a drop rate.
TEST(TimecodeRate, NominalAndDropRates) {
  struct Case {
    Rate rate;
    std::uint32_t nominal;
    bool usable;
    bool drop;
    std::uint32_t drops;  // per minute at the nominal rate
  };
  // The nominal rate rounds to the nearest whole number with halves going up, so 25/2 gives 13,
  // 1/2 gives 1 and 1/3 gives 0, which is unusable. Drops are 2 for each whole 30 frames: 48 / 30
  // is 1, hence 2.
  const std::vector<Case> cases = {
      {{24000, 1001}, 24, true, false, 0},  {{24, 1}, 24, true, false, 0},
      {{25, 1}, 25, true, false, 0},        {{30000, 1001}, 30, true, true, 2},
      {{30, 1}, 30, true, false, 2},        {{48000, 1001}, 48, true, false, 2},
      {{60000, 1001}, 60, true, true, 4},   {{60, 1}, 60, true, false, 4},
      {{120000, 1001}, 120, true, true, 8}, {{25, 2}, 13, true, false, 0},
      {{1, 2}, 1, true, false, 0},          {{1, 3}, 0, false, false, 0},
      {{1, 1001}, 0, false, false, 0},      {{0, 1}, 0, false, false, 0},
      {{25, 0}, 4294967295u, false, false, 286331152},
      {{0, 0}, 0, false, false, 0},
      {{4294967295u, 1}, 4294967295u, true, false, 286331152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    EXPECT_EQ(nominal_fps(c.rate), c.nominal);
    EXPECT_EQ(is_usable_rate(c.rate), c.usable);
    EXPECT_EQ(is_drop_rate(c.rate), c.drop);
    EXPECT_EQ(drops_per_minute(c.nominal), c.drops);
  }
}

TEST(TimecodeRate, MeasuredRatesSnapOrBecomeThousandths) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double fps;
    std::optional<Rate> nearest;
    std::optional<Rate> made;
  };
  // 25.01 is close enough to snap to 25/1, but 25.02 is not and becomes 25020/1000, reduced to
  // 1251/50. The limits are exclusive at 0.5 and inclusive at 1000.
  const std::vector<Case> cases = {
      {29.969, Rate{30000, 1001}, Rate{30000, 1001}},
      {23.976, Rate{24000, 1001}, Rate{24000, 1001}},
      {59.94, Rate{60000, 1001}, Rate{60000, 1001}},
      {25.01, Rate{25, 1}, Rate{25, 1}},
      {25.02, std::nullopt, Rate{1251, 50}},
      {12.5, std::nullopt, Rate{25, 2}},
      {0.5, std::nullopt, std::nullopt},
      {0.501, std::nullopt, Rate{501, 1000}},
      {1000, std::nullopt, Rate{1000, 1}},
      {1000.001, std::nullopt, std::nullopt},
      {-25, std::nullopt, std::nullopt},
      {inf, std::nullopt, std::nullopt},
      {std::nan(""), std::nullopt, std::nullopt},
      {119.9, Rate{120000, 1001}, Rate{120000, 1001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(nearest_standard_rate(c.fps), c.nearest);
    EXPECT_EQ(rate_from_fps(c.fps), c.made);
  }
}

// Comparing the dumped text pins the key order, which comparing parsed values might miss.
TEST(TimecodeRate, RatesAreWrittenNumThenDen) {
  EXPECT_EQ(rate_to_json(Rate{30000, 1001}).dump(), R"({"num":30000,"den":1001})");
}

}  // namespace
}  // namespace dubdesk
