/*
 * Checks that runs_where splits an index range into the longest stretches that satisfy a
 * predicate, given in order as half-open runs.
 */
#include "dsp/runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dubdesk {
namespace {

TEST(Runs, MaximalStretchesWhereThePredicateHolds) {
  struct Case {
    std::string name;
    std::string marks;  // 'x' where the predicate holds
    std::vector<IndexRun> runs;
  };
  const std::vector<Case> cases = {
      {"nothing", "", {}},
      {"never", "....", {}},
      {"always", "xxxx", {{0, 4}}},
      {"one in the middle", "..x..", {{2, 3}}},
      {"at both ends", "xx..xxx", {{0, 2}, {4, 7}}},
      {"alternating", "x.x.x", {{0, 1}, {2, 3}, {4, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the calls: the predicate must be asked once per index, even at the borders of runs.
    std::size_t asked = 0;
    const auto runs = runs_where(c.marks.size(), [&](std::size_t i) {
      ++asked;
      return c.marks[i] == 'x';
    });
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(asked, c.marks.size());
  }
  // The end is exclusive, so 4 to 7 holds three indices.
  EXPECT_EQ((IndexRun{4, 7}).length(), 3U);
}

}  // namespace
}  // namespace dubdesk
