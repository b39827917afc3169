// The one clock: a line along the lower edge of a stream's clock points, which late
// readings do not move, with the rate fitted only when asked.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/clock_fit.hpp"

namespace dubdesk::testing {
namespace {

constexpr double kRate = 48000;
constexpr double kNsPerFrame = 1e9 / kRate;
constexpr double kBase = 7e12;

// Points every 20 ms (960 frames), each read up to 0.4 ms late and every seventh one 30 ms
// late (a busy moment); none early.
ClockPoint point(int i, double ns_per_frame = kNsPerFrame) {
  const double frame = 960.0 * i;
  const double jitter = ((i * 37) % 5) * 100'000.0;
  const double late = i % 7 == 3 ? 30e6 : 0.0;
  return {frame, kBase + frame * ns_per_frame + jitter + late};
}

TEST(ClockFit, LateReadingsDoNotMoveTheLine) {
  ClockFit fit(48000, false, 256);
  EXPECT_FALSE(fit.ready());
  for (int i = 0; i < 300; ++i) fit.add(point(i));
  ASSERT_TRUE(fit.ready());
  for (double frame : {0.0, 144'000.0, 287'040.0, 400'000.0}) {
    EXPECT_NEAR(fit.host_ns(frame), kBase + frame * kNsPerFrame, 100'000.0) << frame;
    EXPECT_NEAR(fit.frame_at(kBase + frame * kNsPerFrame), frame, 5.0) << frame;
  }
}

TEST(ClockFit, FitsTheRateOfAClockOfItsOwnOnlyWhenAsked) {
  // A device running 100 ppm slow against the host clock.
  const double slow = kNsPerFrame * 1.0001;
  ClockFit fitted(48000, true, 256);
  ClockFit nominal(48000, false, 256);
  for (int i = 0; i < 256; ++i) {
    fitted.add(point(i, slow));
    nominal.add(point(i, slow));
  }
  EXPECT_NEAR(fitted.ns_per_frame(), slow, kNsPerFrame * 2e-5);
  EXPECT_DOUBLE_EQ(nominal.ns_per_frame(), kNsPerFrame);
  // Five seconds past the last point the fitted line is still on the device's clock.
  const double ahead = 960.0 * 255 + 240'000;
  EXPECT_NEAR(fitted.host_ns(ahead), kBase + ahead * slow, 200'000.0);
}

// A device that hands its frames over in 10 ms blocks: the readings are a sawtooth above
// the line, which runs along its lower edge.
TEST(ClockFit, ABlockwiseDeviceIsReadAtTheEdgeOfItsSawtooth) {
  ClockFit fit(48000, false, 256);
  for (int i = 0; i < 250; ++i) {
    const double host = kBase + i * 3.3e6;                      // a reading every 3.3 ms
    const double frame = std::floor(i * 3.3 / 10) * 480;        // the frames handed over so far
    fit.add({frame, host});
  }
  EXPECT_NEAR(fit.host_ns(0), kBase, 250'000.0);
  EXPECT_NEAR(fit.host_ns(48000), kBase + 1e9, 250'000.0);
}

// A capture handed over in 10 ms blocks, its timing read at moments that fall anywhere in
// a block: few readings lie near the sawtooth's edge, and one early stray lies below it.
TEST(ClockFit, ReadingsAtRandomMomentsFindTheEdgeOfTheSawtoothPastOneEarlyStray) {
  ClockFit fit(48000, false, 1024);
  std::uint32_t seed = 12345;
  double host = kBase;
  for (int i = 0; i < 1024; ++i) {
    seed = seed * 1664525u + 1013904223u;
    host += 2e6 + (seed >> 8) % 6'000'000;  // every 2 to 8 ms
    const double handed = std::floor((host - kBase) / 10e6) * 480;  // frames handed over by then
    fit.add({handed, i == 500 ? kBase + handed * kNsPerFrame - 3e6 : host});
  }
  EXPECT_NEAR(fit.host_ns(0), kBase, 50'000.0);
  EXPECT_NEAR(fit.host_ns(480'000), kBase + 10e9, 50'000.0);
}

// A device whose frames came 2 ms later from its fourth second on (a drift, a stall): once
// the points before it are older than the span, they hold the line's edge no longer, however
// few points the span holds.
TEST(ClockFit, PointsOlderThanTheSpanAreLetGo) {
  ClockFit fit(48000, false, 1024, 5 * kRate);
  for (int i = 0; i < 600; ++i) {
    const ClockPoint p = point(i);
    fit.add({p.frame, p.host_ns + (i >= 150 ? 2e6 : 0.0)});
  }
  EXPECT_EQ(fit.points(), 251u);
  EXPECT_NEAR(fit.host_ns(576'000), kBase + 576'000 * kNsPerFrame + 2e6, 100'000.0);
}

TEST(ClockFit, AShortSpanKeepsTheNominalRate) {
  ClockFit fit(48000, true, 256);
  for (int i = 0; i < 20; ++i) fit.add(point(i, kNsPerFrame * 1.01));
  EXPECT_DOUBLE_EQ(fit.ns_per_frame(), kNsPerFrame);
}

}  // namespace
}  // namespace dubdesk::testing
