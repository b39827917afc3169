/*
 * Checks how progress is read: key=value lines are folded into running counters and may yield an
 * output time, which is then turned into a share of the duration. The tables pin what malformed,
 * repeated and out-of-range values do to both steps.
 */
#include "ffmpeg/progress_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

TEST(ProgressLine, SetsCountersAndGivesOutputTimes) {
  struct Case {
    std::vector<std::string> lines;
    ProgressCounters counters;
    std::vector<double> times;
  };
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases = {
      {{"frame=  25"}, {25, 0, 0}, {}},
      {{"frame=1e3"}, {1000, 0, 0}, {}},
      {{"frame=-5"}, {0, 0, 0}, {}},
      {{"frame=12.9"}, {12, 0, 0}, {}},
      {{"frame=1e30"}, {kMax, 0, 0}, {}},
      {{"frame=nan"}, {0, 0, 0}, {}},
      {{"frame =25", " frame=25", "Frame=25"}, {0, 0, 0}, {}},
      {{"frame=40", "frame=30"}, {30, 0, 0}, {}},
      {{"frame=40", "frame=N/A"}, {40, 0, 0}, {}},
      {{"dup_frames=2", "drop_frames=3", "fps=25.0", "progress=continue"}, {0, 2, 3}, {}},
      {{"out_time_us=N/A", "out_time_us=500000", "out_time_us=500000", "out_time_us= 7 "},
       {0, 0, 0},
       {500000, 500000, 7}},
      {{"out_time=00:00:01.000000", "no equals sign", ""}, {0, 0, 0}, {}},
      {{"frame=5=6"}, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    // One set of counters lives through all lines of a case, so frame=N/A after frame=40 must
    // leave 40, while a lower number such as 30 replaces it.
    ProgressCounters counters;
    std::vector<double> times;
    for (const std::string& line : c.lines) {
      if (const auto time = read_progress_line(line, counters)) times.push_back(*time);
    }
    EXPECT_EQ(counters, c.counters) << c.lines.front();
    EXPECT_EQ(times, c.times) << c.lines.front();
  }
}

TEST(ProgressLine, GivesTheShareOfOutputTimeDone) {
  struct Case {
    double out_time_us, duration, share;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Times are in microseconds and durations in seconds: 5000000 over 10 is 5 s of 10 s, so 0.5.
  // Results are held between 0 and 1.
  const std::vector<Case> cases = {
      {5000000, 10, 0.5},
      {20000000, 10, 1.0},
      {-1000000, 10, 0.0},
      {0, 10, 0.0},
      {1000000, 0, 1.0},  // no duration: the time is past any end
      {inf, 10, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(done_share(c.out_time_us, c.duration), c.share)
        << c.out_time_us << " of " << c.duration;
  }
  // NaN compares unequal even to itself, so this case cannot sit in the table above.
  EXPECT_TRUE(std::isnan(done_share(0, 0)));
}

}  // namespace
}  // namespace dubdesk
