/*
 * Checks how merge_vad_chunks joins speech spans, given in order of start, into longer chunks. A
 * table compares whole results, and a second test feeds an end that is not a number.
 */
#include "auto/vad_chunks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

TEST(MergeVadChunks, SpansJoinWhileTheChunkStaysWithin28Seconds) {
  struct Case {
    std::string name;
    std::vector<SpeechChunk> spans;
    std::vector<SpeechChunk> chunks;
  };
  // The length runs from the chunk's start to the new span's end: 27.5 - 0 fits within 28, 30 - 0
  // does not, and 30 - 2 is exactly 28 and joins.
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"the third fits, the fourth not",
       {{0, 5}, {6, 20}, {21, 27.5}, {27.6, 30}},
       {{0, 27.5}, {27.6, 30}}},
      {"one long span is kept whole", {{0, 40}}, {{0, 40}}},
      {"far apart", {{0, 10}, {30, 35}}, {{0, 10}, {30, 35}}},
      {"exactly 28 s joins", {{2, 3}, {10, 30}}, {{2, 30}}},
      {"an earlier end keeps the later one", {{0, 20}, {1, 5}}, {{0, 20}}},
      {"a long span after a short one starts anew", {{0, 1}, {1, 40}, {41, 42}},
       {{0, 1}, {1, 40}, {41, 42}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_vad_chunks(c.spans), c.chunks);
  }
}

TEST(MergeVadChunks, ANotANumberEndGivesWayToTheOther) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A span with no end cannot be measured against the chunk: it starts one, whose end the
  // next span then sets.
  const auto chunks = merge_vad_chunks({{0, 5}, {6, nan}, {7, 9}, {40, 41}});
  // The size is asserted first because the lines below index the chunks.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0], (SpeechChunk{0, 5}));
  EXPECT_EQ(chunks[1], (SpeechChunk{6, 9}));
  EXPECT_EQ(chunks[2], (SpeechChunk{40, 41}));
}

}  // namespace
}  // namespace dubdesk
