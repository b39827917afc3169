// Voices from the lines' embeddings: the clustering, the numbering, the margin and the
// fallbacks for lines without an embedding.
#include "auto/voices/group_voices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "auto/voices/voice_linkage.hpp"

namespace dubdesk {
namespace {

// A unit vector in the plane at the angle in degrees.
Embedding at_angle(double degrees) {
  const double r = degrees * std::numbers::pi / 180;
  // Two such vectors have a cosine distance of 1 - cos(difference), so 10 degrees apart gives
  // about 0.015.
  return {static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r))};
}

// A unit vector whose dot product with (1, 0) is d.
Embedding with_dot(double d) { return {static_cast<float>(d), static_cast<float>(std::sqrt(1 - d * d))}; }

struct In {
  // Only the fallback for lines without an embedding depends on it; embedded lines are grouped by
  // their vectors.
  std::uint64_t speaker;  // the diarization speaker
  std::optional<Embedding> embedding;
  std::vector<LineFlag> flags = {};
};

struct Out {
  std::uint64_t voice;
  std::vector<LineFlag> flags = {};
};

// The cosine distance is 1 between kA and kB and between kB and kOpposite, and 2 between kA and
// kOpposite. All lie beyond the automatic cut, which falls between 0.69 and 0.71, so these three
// share a voice only when a speaker count forces it.
const Embedding kA = {1, 0};
const Embedding kB = {0, 1};
const Embedding kOpposite = {-1, 0};
constexpr auto kLow = LineFlag::Low;
constexpr auto kMusic = LineFlag::Music;

TEST(GroupVoices, Table) {
  struct Case {
    const char* name;
    std::vector<In> lines;
    std::optional<std::uint32_t> speakers;
    std::vector<Out> expected;
  };
  const std::vector<Case> cases = {
      {"no embedding at all changes nothing",
       {{4, std::nullopt}, {2, std::nullopt, {kMusic}}},
       std::nullopt,
       {{4}, {2, {kMusic}}}},
      {"cosine distance 0.69 shares a voice", {{0, kA}, {1, with_dot(0.31)}}, std::nullopt, {{0}, {0}}},
      {"cosine distance 0.71 does not", {{0, kA}, {1, with_dot(0.29)}}, std::nullopt, {{0}, {1}}},
      {"one embedded line is voice 0", {{5, kOpposite}}, std::nullopt, {{0}}},
      {"speakers 1 puts opposite lines together", {{0, kA}, {1, kOpposite}, {2, kB}}, 1, {{0}, {0}, {0}}},
      {"speakers 0 behaves like 1", {{0, kA}, {1, kOpposite}, {2, kB}}, 0, {{0}, {0}, {0}}},
      {"speakers 2 keeps the two farthest groups apart",
       {{0, kA}, {1, kOpposite}, {2, at_angle(10)}, {3, at_angle(175)}},
       2,
       {{0}, {1}, {0}, {1}}},
      {"more speakers than lines: each its own voice, alike ones low",
       {{0, kA}, {0, kA}, {0, kB}},
       5,
       {{0, {kLow}}, {1, {kLow}}, {2}}},
      {"voices by first appearance",
       {{9, kB}, {8, kA}, {7, kA}, {6, kB}, {5, kOpposite}},
       std::nullopt,
       {{0}, {1}, {1}, {0}, {2}}},
      {"margin 0.09 is low", {{0, kA}, {1, with_dot(0.91)}}, 2, {{0, {kLow}}, {1, {kLow}}}},
      {"margin 0.11 is not", {{0, kA}, {1, with_dot(0.89)}}, 2, {{0}, {1}}},
      {"a close pair is low, the far line is not",
       {{0, kA}, {0, at_angle(5)}, {0, kB}},
       3,
       {{0, {kLow}}, {1, {kLow}}, {2}}},
      {"one voice: no margin test", {{0, kA}, {1, at_angle(30)}}, std::nullopt, {{0}, {0}}},
      {"the majority of the diarization speaker, not the nearest line",
       {{5, kA}, {5, kB}, {5, kB}, {6, kA}, {5, std::nullopt}},
       2,
       {{0}, {1}, {1}, {0}, {1, {kLow}}}},
      {"equal counts: the higher voice",
       {{5, kB}, {5, kA}, {5, std::nullopt}, {6, kB}},
       std::nullopt,
       {{0}, {1}, {1, {kLow}}, {0}}},
      {"unknown speaker: the nearest embedded line, the earlier on a tie",
       {{7, std::nullopt}, {1, kA}, {9, std::nullopt}, {2, kB}, {9, std::nullopt}, {9, std::nullopt}, {3, kA}},
       std::nullopt,
       {{0, {kLow}}, {0}, {0, {kLow}}, {1}, {1, {kLow}}, {0, {kLow}}, {0}}},
      {"after the last embedded line: its voice",
       {{1, kA}, {2, kB}, {9, std::nullopt}, {9, std::nullopt}},
       std::nullopt,
       {{0}, {1}, {1, {kLow}}, {1, {kLow}}}},
      {"low never twice, added at the end",
       {{0, kA, {kLow}}, {0, at_angle(3), {kMusic}}, {0, std::nullopt, {kLow, kMusic}}, {0, std::nullopt, {kMusic}}},
       2,
       {{0, {kLow}}, {1, {kMusic, kLow}}, {1, {kLow, kMusic}}, {1, {kMusic, kLow}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DraftLine> lines;
    LineEmbeddings embeddings;
    for (const In& in : c.lines) {
      DraftLine line;
      // A text of its own for each line lets the check below notice lines that were swapped or
      // rewritten.
      line.text = "line " + std::to_string(lines.size());
      line.speaker = in.speaker;
      line.flags = in.flags;
      lines.push_back(line);
      // Lines without an embedding still add an empty entry, which keeps both lists the same
      // length and matched by index.
      embeddings.push_back(in.embedding);
    }
    // group_voices changes the lines in place, so the originals are copied first.
    const std::vector<DraftLine> before = lines;
    ASSERT_TRUE(group_voices(lines, embeddings, c.speakers));
    ASSERT_EQ(lines.size(), c.expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      // The field changes its meaning in the call: the diarization speaker goes in, the voice
      // number comes out.
      EXPECT_EQ(lines[i].speaker, c.expected[i].voice);
      // Order counts here: Low has to come after the flags a line already had.
      EXPECT_EQ(lines[i].flags, c.expected[i].flags);
      EXPECT_EQ(lines[i].text, before[i].text);
    }
  }
}

TEST(GroupVoices, AnEmbeddingPerLine) {
  std::vector<DraftLine> lines(2);
  // Two lines with one embedding: the mismatch is reported as an error, not padded.
  const auto grouped = group_voices(lines, LineEmbeddings{kA}, std::nullopt);
  ASSERT_FALSE(grouped);
  EXPECT_EQ(grouped.error().code, ErrorCode::Internal);
  EXPECT_EQ(grouped.error().params.at("detail"), "an embedding per line");
}

// The chain's merges: equal distances go to the cluster below the top, the merged cluster
// keeps the top's number, and its distances are averaged by size.
TEST(GroupVoices, AverageLinkageMerges) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> upper;  // row i: distances to i+1, i+2 ...
    std::vector<ClusterMerge> expected;
  };
  // The tie case in full: 2 absorbs 3 at 0.1, which puts it (0.9 + 0.2) / 2 = 0.55 from 0 and (0.1
  // + 0.9) / 2 = 0.5 from 1. The chain runs on from 0 to 2 to 1, so 1 absorbs 2 at 0.5. The last
  // distance weighs the pair twice: (2 x 0.55 + 0.9) / 3 = 2/3.
  const std::vector<Case> cases = {
      {"all equal", {{0.5f, 0.5f}, {0.5f}}, {{1, 0.5f, 0}, {2, 0.5f, 1}}},
      {"averaged by size",
       {{0.1f, 0.4f, 0.9f}, {0.6f, 0.8f}, {0.2f}},
       // {0,1} at 0.1 as 1; 2 and 3 at 0.2 as 3; then (0.4 + 0.9 + 0.6 + 0.8) / 4.
       {{1, 0.1f, 0}, {3, 0.2f, 2}, {3, 0.675f, 1}}},
      {"an equal distance goes to the cluster below the top",
       // The chain 0, 3, 2: for 2, clusters 1 and 3 are equally near; 3 is below it.
       {{0.9f, 0.9f, 0.2f}, {0.1f, 0.9f}, {0.1f}},
       {{2, 0.1f, 3}, {1, 0.5f, 2}, {1, 2.0f / 3, 0}}},
      {"the chain grows before it merges",
       {{0.9f, 0.8f}, {0.3f}},
       {{1, 0.3f, 2}, {1, 0.85f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last cluster has no row of its own, so n clusters need n - 1 rows.
    DistanceTable table(c.upper.size() + 1);
    for (std::size_t i = 0; i < c.upper.size(); ++i) {
      // Column k of row i is the distance to cluster i + 1 + k; only pairs with the smaller index
      // first are set.
      for (std::size_t k = 0; k < c.upper[i].size(); ++k) table.at(i, i + 1 + k) = c.upper[i][k];
    }
    const std::vector<ClusterMerge> merges = average_linkage(table);
    // Stops here on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(merges.size(), c.expected.size());
    for (std::size_t m = 0; m < merges.size(); ++m) {
      EXPECT_EQ(merges[m].kept, c.expected[m].kept) << m;
      // The averages are rounded floats, so they are compared within a few units in the last
      // place.
      EXPECT_FLOAT_EQ(merges[m].distance, c.expected[m].distance) << m;
      EXPECT_EQ(merges[m].joined, c.expected[m].joined) << m;
    }
  }
}

}  // namespace
}  // namespace dubdesk
