// The texts of the loudness tools: the loop count of short files and the values of the
// meter's per-frame metadata lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/loudness.hpp"

namespace dubdesk {
namespace {

TEST(LoudnessText, LoopsOnlyFilesShorterThanThreeSeconds) {
  struct Case {
    double seconds;
    std::optional<std::uint32_t> loops;
  };
  // The count is three seconds divided by the length, rounded up: 3 / 1.2 = 2.5 gives 3, and 2.999
  // still gives 2. A length of zero gives no count, and a tiny one stops at the largest 32-bit
  // value instead of wrapping.
  const std::vector<Case> cases = {
      {1.2, 3u}, {0.5, 6u}, {1.0, 3u}, {2.999, 2u}, {3.0, std::nullopt}, {10.0, std::nullopt},
      {0.0, std::nullopt}, {1e-12, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(loop_count(c.seconds), c.loops) << c.seconds;
}

TEST(LoudnessText, TakesTheLastReadableMetadataValue) {
  struct Case {
    std::string text;
    std::string key;
    std::optional<double> value;
  };
  const std::string log = "lavfi.r128.I=-24.1\nlavfi.r128.LRA=5.0\r\nlavfi.r128.I=-23.2\n";
  // The key must match whole, so the Ix line does not count for I. An unreadable later value
  // leaves the earlier -20 standing, and spaces or a carriage return around a number are ignored.
  const std::vector<Case> cases = {
      {log, "lavfi.r128.I", -23.2},
      {log, "lavfi.r128.LRA", 5.0},
      {log, "lavfi.r128.true_peak", std::nullopt},
      {"lavfi.r128.I=-20\nlavfi.r128.Ix=1\n", "lavfi.r128.I", -20.0},
      {"lavfi.r128.I=-20\nlavfi.r128.I=nope\n", "lavfi.r128.I", -20.0},
      {"lavfi.r128.I= -19.5 \n", "lavfi.r128.I", -19.5},
      {"frame:7 pts:3\nlavfi.r128.I\n", "lavfi.r128.I", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(metadata_value(c.text, c.key), c.value) << c.text;
}

}  // namespace
}  // namespace dubdesk
