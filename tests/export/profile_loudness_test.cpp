// The filter text of a master's limiter pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/profile_loudness.hpp"

namespace dubdesk {
namespace {

// The ceiling turns from dB into a linear limit, 10^(ceiling / 20): -1 gives 0.8913, -3 gives
// 0.7079. The gain is rounded to two decimals, 6.004 to 6.00. With MeasureKind::None both numbers
// are ignored.
TEST(ProfileLoudness, BuildsTheLimiterChain) {
  struct Case {
    MeasureKind kind;
    double gain, ceiling;
    std::string chain;
  };
  // The limiter runs at 192 kHz, where peaks between the 48 kHz samples become visible to it; the
  // end of the chain returns to 48 kHz.
  const std::string tail = ":attack=2:release=40:level=disabled:latency=1,aresample=48000";
  const std::vector<Case> cases = {
      {MeasureKind::Lufs, -3.5, -1.0,
       "volume=-3.50dB,aresample=192000,alimiter=limit=0.8913" + tail},
      {MeasureKind::Rms, 6.004, -3.0, "volume=6.00dB,aresample=192000,alimiter=limit=0.7079" + tail},
      {MeasureKind::Lufs, 0.0, 0.0, "volume=0.00dB,aresample=192000,alimiter=limit=1.0000" + tail},
      {MeasureKind::None, -3.5, -1.0, "anull"},
      {MeasureKind::None, 12.0, -9.0, "anull"},
  };
  for (const Case& c : cases) EXPECT_EQ(limiter_chain(c.kind, c.gain, c.ceiling), c.chain);
}

}  // namespace
}  // namespace dubdesk
