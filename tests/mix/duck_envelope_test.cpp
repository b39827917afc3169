// The bed's ducking curve: the exact knots of the edge cases, then properties over many
// generated span sets (order, repeats, range, strictly rising positions, the limits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "mix/duck_envelope.hpp"

namespace dubdesk {
namespace {

// Feeds spans to duck_envelope and checks the knots that come back, each a sample position paired
// with a level. Depths go in as positive numbers and come out as negative levels. A table pins the
// exact knots of small inputs that can be worked out by hand. The later tests use inputs too
// varied or too extreme for that and lean on expect_well_formed for order and range, so a rule
// added to that helper applies to both the random sets and the spans at the integer limits.
struct DuckCase {
  const char* name;
  std::vector<Span> spans;
  double depth;
  std::int64_t attack, hold, release;
  std::vector<Knot> knots;
};

TEST(DuckEnvelope, GivesTheKnotsOfEachCase) {
  // In the last case the release from 1000 and the attack towards 3000 overlap between 1500 and
  // 2500, and the deeper ramp wins. At 1500 the release has risen to -10 + 10 * 500 / 1500, about
  // -6.67, while the attack is still at 0. Both stand at -3.33 at 2000, where the curve turns.
  const double third = 10.0 * 1000 / 1500;  // the ramps' depth 1000 samples in
  const std::vector<DuckCase> cases = {
      {"no spans", {}, 12, 9600, 7200, 24000, {}},
      {"one span with the defaults",
       {{48000, 96000}}, 12, 9600, 7200, 24000,
       {{38400, 0}, {48000, -12}, {103200, -12}, {127200, 0}}},
      {"overlapping spans merge before knots are made",
       {{0, 1000}, {500, 2000}}, 6, 100, 0, 100,
       {{-100, 0}, {0, -6}, {2000, -6}, {2100, 0}}},
      {"an end plus hold touching the next start merges",
       {{0, 1000}, {1500, 3000}}, 6, 100, 500, 100,
       {{-100, 0}, {0, -6}, {3500, -6}, {3600, 0}}},
      {"zero times make one-sample steps",
       {{100, 200}}, 6, 0, 0, 0,
       {{99, 0}, {100, -6}, {200, -6}, {201, 0}}},
      {"a span at 0 ramps from before the film",
       {{0, 4800}}, 12, 9600, 0, 4800,
       {{-9600, 0}, {0, -12}, {4800, -12}, {9600, 0}}},
      {"crossing ramps meet between the spans",
       {{0, 1000}, {3000, 4000}}, 10, 1500, 0, 1500,
       {{-1500, 0}, {0, -10}, {1000, -10}, {1500, -third}, {2000, -10.0 / 3},
        {2500, -third}, {3000, -10}, {4000, -10}, {5500, 0}}},
  };
  for (const DuckCase& c : cases) {
    const auto knots = duck_envelope(c.spans, c.depth, c.attack, c.hold, c.release);
    ASSERT_EQ(knots.size(), c.knots.size()) << c.name;
    for (std::size_t i = 0; i < knots.size(); ++i) {
      EXPECT_EQ(knots[i].first, c.knots[i].first) << c.name << " knot " << i;
      EXPECT_NEAR(knots[i].second, c.knots[i].second, 1e-12) << c.name << " knot " << i;
    }
  }
}

void expect_well_formed(const std::vector<Knot>& knots, double depth) {
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (i > 0) EXPECT_LT(knots[i - 1].first, knots[i].first) << "knot " << i;
    EXPECT_GE(knots[i].second, -depth) << "knot " << i;
    EXPECT_LE(knots[i].second, 0.0) << "knot " << i;
  }
}

TEST(DuckEnvelope, IsOrderedBoundedAndBlindToOrderAndRepeats) {
  std::mt19937_64 random(43);
  for (int round = 0; round < 300; ++round) {
    std::uniform_int_distribution<std::int64_t> start(-200000, 2000000);
    std::uniform_int_distribution<std::int64_t> length(1, 60000);
    std::uniform_int_distribution<std::int64_t> time(0, 30000);
    std::vector<Span> spans(static_cast<std::size_t>(round % 12));
    for (Span& span : spans) {
      span.first = start(random);
      span.second = span.first + length(random);
    }
    const double depth = static_cast<double>(round % 41);
    const std::int64_t attack = time(random), hold = time(random), release = time(random);
    const auto knots = duck_envelope(spans, depth, attack, hold, release);
    expect_well_formed(knots, depth);
    // A depth of 0 still has to give knots: round 41 has five spans and depth 0.
    EXPECT_EQ(knots.empty(), spans.empty());

    std::vector<Span> shuffled = spans;
    shuffled.insert(shuffled.end(), spans.begin(), spans.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // Each span is in the list twice here, and the levels must match exactly, not just nearly.
    EXPECT_EQ(duck_envelope(shuffled, depth, attack, hold, release), knots) << "round " << round;
  }
}

TEST(DuckEnvelope, HoldsItsPositionsAtTheLimits) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const std::vector<std::vector<Span>> sets = {
      {{kMax - 10, kMax}},
      {{kMin, kMin + 10}},
      {{kMin, kMin + 10}, {kMax - 10, kMax}},
      {{kMax - 100000, kMax - 50000}, {kMax - 1000, kMax}},
  };
  for (const auto& spans : sets) {
    // These times reach past both ends of the 64-bit range: kMax + 96000 and kMin - 96000 would
    // overflow, which is undefined for signed integers. Positions have to stop at the limits and
    // still rise strictly.
    const auto knots = duck_envelope(spans, 12, 96000, 96000, 240000);
    ASSERT_FALSE(knots.empty());
    expect_well_formed(knots, 12);
  }
  // A span ending at the top keeps its depth there; its release has no room left.
  EXPECT_EQ(duck_envelope({{kMax - 10, kMax}}, 12, 0, 0, 0).back(), (Knot{kMax, -12}));
}

}  // namespace
}  // namespace dubdesk
