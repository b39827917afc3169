/*
 * Checks that a lane of knots reads as straight lines between neighbouring knots and holds the end
 * values outside them. The first test compares envelope_value_at with a table of worked values.
 * The second takes that search as the truth and requires EnvelopeCursor to return exactly the same
 * doubles for positions that never go backwards.
 */
#include "dsp/envelope.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

struct Lookup {
  std::string name;
  std::vector<EnvelopeKnot> knots;
  std::int64_t position;
  double value;
};

TEST(Envelope, ReadsLanesBetweenAndBeyondTheirKnots) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<EnvelopeKnot> fade = {{0, 0.0}, {100, -10.0}};
  // Two knots share position 10, which makes a jump: position 9 still reads -5.4 on the way to -6,
  // while 15 reads -6 as the middle of -12 and 0.
  const std::vector<EnvelopeKnot> step = {{0, 0.0}, {10, -6.0}, {10, -12.0}, {20, 0.0}};
  const std::vector<EnvelopeKnot> three = {{-50, 4.0}, {50, -4.0}, {250, 4.0}};
  const std::vector<Lookup> cases = {
      {"no knots", {}, 42, 0.0},
      {"single knot before", {{10, -3.0}}, 0, -3.0},
      {"single knot after", {{10, -3.0}}, 99, -3.0},
      {"before the first knot", fade, -5, 0.0},
      {"on the first knot", fade, 0, 0.0},
      {"half way", fade, 50, -5.0},
      {"on the last knot", fade, 100, -10.0},
      {"after the last knot", fade, 1000, -10.0},
      {"just before a shared position", step, 9, -6.0 * 9 / 10},
      {"on a shared position the later knot wins", step, 10, -12.0},
      {"after a shared position", step, 15, -6.0},
      {"second segment of three", three, 150, 0.0},
      {"first segment of three", three, 0, 0.0},
      {"knots at both ends of the range", {{kMin, -1.0}, {kMax, 1.0}}, 0, 0.0},
      {"position at the far end", {{kMin, -1.0}, {kMax, 1.0}}, kMax, 1.0},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(envelope_value_at(c.knots, c.position), c.value);
  }
}

TEST(Envelope, ACursorWalkingForwardReadsWhatTheSearchReads) {
  const std::vector<std::vector<EnvelopeKnot>> lanes = {
      {},
      {{10, -3.0}},
      {{0, 0.0}, {10, -6.0}, {10, -12.0}, {20, 0.0}},
      {{-50, 4.0}, {50, -4.0}, {250, 4.0}},
  };
  for (const auto& lane : lanes) {
    SCOPED_TRACE(lane.size());
    EnvelopeCursor cursor(lane);
    // Repeated positions and jumps over several knots as well as single steps.
    for (std::int64_t at : {-100L, -100L, -50L, -49L, 0L, 9L, 10L, 10L, 11L, 20L, 251L, 900L}) {
      EXPECT_EQ(cursor.value_at(at), envelope_value_at(lane, at)) << at;
    }
    // A fresh cursor, because the first one already stands at 900 and this walk starts again at
    // -60.
    EnvelopeCursor stepping(lane);
    for (std::int64_t at = -60; at < 300; ++at) {
      ASSERT_EQ(stepping.value_at(at), envelope_value_at(lane, at)) << at;
    }
  }
}

}  // namespace
}  // namespace dubdesk
