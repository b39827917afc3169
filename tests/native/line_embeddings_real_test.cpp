// Line embeddings through the library the build ships, in this process, with the tiny
// embedding graph: the two bands give two distinct unit vectors, silence none.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "auto/voices/group_voices.hpp"
#include "auto/voices/line_embeddings.hpp"
#include "speaker_fixtures.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

// Embeds spans of a synthetic film with the real extractor and compares the resulting vectors by
// dot product, then passes them to group_voices to see which voice the lines end up with. The API
// has to load first, and a ticket from a JobCounter goes into line_embeddings with the film, the
// spans and a progress callback. The other tests cover a cancel made from inside that callback and
// a model path that does not exist.
float dot(const Embedding& a, const Embedding& b) {
  float sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

TEST(LineEmbeddingsOnTheLibrary, TwoBandsTwoVoices) {
  testing::TempFolder folder;
  const auto model = testing::make_speaker_model(folder / "embedding.onnx", "embedding");
  const std::vector<testing::Turn> turns = testing::alternating_turns();
  const std::vector<float> film = testing::band_film(turns, 8);
  std::vector<LineSpan> spans;
  for (const testing::Turn& turn : turns) spans.push_back({turn.start, turn.end});
  // This becomes span 4, after the four turns, and the checks below address it by that index.
  spans.push_back({7.55, 7.95});  // silence
  const auto api = load_sherpa_embedding();
  ASSERT_TRUE(api) << error_text(api.error());

  const JobCounter counter;
  std::vector<double> progress;
  const auto embeddings = line_embeddings(*api, model, film, spans, counter.begin(),
                                          [&](std::string_view stage, double fraction) {
                                            EXPECT_EQ(stage, "diarize");
                                            progress.push_back(fraction);
                                          });
  ASSERT_TRUE(embeddings) << error_text(embeddings.error());
  ASSERT_EQ(embeddings->size(), spans.size());
  for (std::size_t i = 0; i < turns.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE((*embeddings)[i]);
    // The product of a vector with itself is its squared length, so 1 means it is already
    // normalised and the products below are cosines.
    EXPECT_NEAR(dot(*(*embeddings)[i], *(*embeddings)[i]), 1.0f, 1e-5f);
  }
  EXPECT_FALSE((*embeddings)[4]) << "silence has no voice";
  const Embedding& low = *(*embeddings)[0];
  const Embedding& high = *(*embeddings)[1];
  EXPECT_NEAR(dot(low, *(*embeddings)[2]), 1.0f, 1e-4f);
  EXPECT_NEAR(dot(high, *(*embeddings)[3]), 1.0f, 1e-4f);
  // A negative cosine puts the two bands more than 90 degrees apart.
  EXPECT_LT(dot(low, high), 0.0f);
  // The silent span is reported too, giving five reports. The ends, 0.84 and 1.0, fit steps of
  // 0.04 up from 0.8.
  ASSERT_EQ(progress.size(), spans.size());
  EXPECT_DOUBLE_EQ(progress.front(), 0.84);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);

  // Grouped: the bands take voices 0 and 1 by turns; the silent line follows its speaker.
  std::vector<DraftLine> lines(spans.size());
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].speaker = i % 2;
  ASSERT_TRUE(group_voices(lines, *embeddings, std::nullopt));
  std::vector<std::uint64_t> voices;
  for (const DraftLine& line : lines) voices.push_back(line.speaker);
  EXPECT_EQ(voices, (std::vector<std::uint64_t>{0, 1, 0, 1, 0}));
  EXPECT_EQ(lines[4].flags, std::vector<LineFlag>{LineFlag::Low});
}

TEST(LineEmbeddingsOnTheLibrary, TheTicketIsCheckedPerLine) {
  testing::TempFolder folder;
  const auto model = testing::make_speaker_model(folder / "embedding.onnx", "embedding");
  const std::vector<float> film = testing::band_film(testing::alternating_turns(), 8);
  const auto api = load_sherpa_embedding();
  ASSERT_TRUE(api) << error_text(api.error());
  const JobCounter counter;
  int reports = 0;
  const auto cancelled = line_embeddings(*api, model, film, std::vector<LineSpan>(4, LineSpan{0, 1.5}),
                                         counter.begin(), [&](std::string_view, double) {
                                           // Cancelling inside the second report makes the
                                           // stopping point exact: with four equal spans, a count
                                           // still at 2 afterwards proves that the last two were
                                           // never reported.
                                           if (++reports == 2) counter.cancel();
                                         });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, ErrorCode::Cancelled);
  EXPECT_EQ(reports, 2);
}

TEST(LineEmbeddingsOnTheLibrary, AModelThatDoesNotLoad) {
  const auto api = load_sherpa_embedding();
  ASSERT_TRUE(api) << error_text(api.error());
  const JobCounter counter;
  // The film is empty although the span asks for its first second, yet the error must still be the
  // one about the model.
  const auto refused = line_embeddings(*api, "/nonexistent-dubdesk-models/embedding.onnx", {}, {LineSpan{0, 1}},
                                       counter.begin(), [](std::string_view, double) {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::AutoDiarize);
  EXPECT_EQ(refused.error().params.at("detail"), "the embedding model did not load");
}

}  // namespace
}  // namespace dubdesk
