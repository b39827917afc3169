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
  ClockFit fit(48000, false);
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
  ClockFit fitted(48000, true);
  ClockFit nominal(48000, false);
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
  ClockFit fit(48000, false);
  for (int i = 0; i < 250; ++i) {
    const double host = kBase + i * 3.3e6;                      // a reading every 3.3 ms
    const double frame = std::floor(i * 3.3 / 10) * 480;        // the frames handed over so far
    fit.add({frame, host});
  }
  EXPECT_NEAR(fit.host_ns(0), kBase, 250'000.0);
  EXPECT_NEAR(fit.host_ns(48000), kBase + 1e9, 250'000.0);
}

TEST(ClockFit, AShortSpanKeepsTheNominalRate) {
  ClockFit fit(48000, true);
  for (int i = 0; i < 20; ++i) fit.add(point(i, kNsPerFrame * 1.01));
  EXPECT_DOUBLE_EQ(fit.ns_per_frame(), kNsPerFrame);
}

}  // namespace
}  // namespace dubdesk::testing
