// The markup's recognition stage on a recording recogniser: the order the chunks are heard
// in, the language carried from the first chunk to the rest, the progress and the words.
#include "auto/markup_words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_whisper.hpp"

namespace dubdesk {
namespace {

using testing::FakeToken;
using testing::FakeWhisper;

class MarkupWords : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every chunk says "Hi" from 0.1 s to 0.3 s of the chunk.
    fake_.segments = {{FakeToken{1, " Hi", 0.5F, 10, 30}, FakeToken{fake_.eot, "", 1.0F, 30, 30}}};
    auto model = load_whisper_model(fake_.shim(), "/m/model.bin");
    ASSERT_TRUE(model);
    model_.emplace(std::move(*model));
  }

  Result<HeardWords> hear(const std::vector<SpeechChunk>& chunks, std::optional<std::string> language) {
    return recognise_chunks(*model_, samples_, chunks, std::move(language), counter_.begin(),
                            [&](double fraction) { progress_.push_back(fraction); });
  }

  FakeWhisper fake_;
  std::optional<WhisperModel> model_;
  std::vector<float> samples_ = std::vector<float>(20 * 16000, 0.0F);
  JobCounter counter_;
  std::vector<double> progress_;
};

// Chunks of 1 s, 3 s, 0.05 s (too short to hear), 3 s and 2 s.
const std::vector<SpeechChunk> kChunks = {{0, 1}, {2, 5}, {6, 6.05}, {7, 10}, {11, 13}};

TEST_F(MarkupWords, AnUnknownLanguageIsDetectedOnTheLongestChunkAndKept) {
  fake_.lang_id = 2;  // "de"
  const auto heard = hear(kChunks, std::nullopt);
  ASSERT_TRUE(heard) << error_text(heard.error());
  // Longest first, equal lengths in time order; the short chunk is never heard.
  using Call = std::pair<int, std::string>;
  EXPECT_EQ(fake_.recognitions, (std::vector<Call>{{48000, "auto"}, {48000, "de"}, {32000, "de"}, {16000, "de"}}));
  EXPECT_EQ(heard->language, "de");
  // The words on the film's time line, in time order whatever order they were heard in.
  const std::vector<double> starts = {0.1, 2.1, 7.1, 11.1};
  ASSERT_EQ(heard->words.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(heard->words[i].text, "Hi");
    EXPECT_NEAR(heard->words[i].start, starts[i], 1e-9);
  }
  // The seconds passed over the 9.05 s of all chunks, the skipped one counted where it lies.
  ASSERT_EQ(progress_.size(), 4U);
  EXPECT_DOUBLE_EQ(progress_[0], 3 / 9.05);
  EXPECT_DOUBLE_EQ(progress_[1], 6 / 9.05);
  EXPECT_DOUBLE_EQ(progress_[2], 8 / 9.05);
  EXPECT_DOUBLE_EQ(progress_[3], 9 / 9.05);
}

TEST_F(MarkupWords, AGivenLanguageKeepsTimeOrderAndIsNeverReplaced) {
  fake_.lang_id = 2;
  const auto heard = hear(kChunks, "uk");
  ASSERT_TRUE(heard) << error_text(heard.error());
  using Call = std::pair<int, std::string>;
  EXPECT_EQ(fake_.recognitions, (std::vector<Call>{{16000, "uk"}, {48000, "uk"}, {48000, "uk"}, {32000, "uk"}}));
  EXPECT_EQ(heard->language, "uk");
}

TEST_F(MarkupWords, OnlyShortChunksGiveNoWordsAndNoProgress) {
  const auto heard = hear({{1, 1.05}, {2, 2.09}}, std::nullopt);
  ASSERT_TRUE(heard) << error_text(heard.error());
  EXPECT_TRUE(fake_.recognitions.empty());
  EXPECT_TRUE(heard->words.empty());
  EXPECT_FALSE(heard->language);
  EXPECT_TRUE(progress_.empty());
}

TEST_F(MarkupWords, ACancelInsideRecognitionEndsTheStage) {
  fake_.during_transcribe = [&] { counter_.cancel(); };
  const auto heard = hear(kChunks, "en");
  ASSERT_FALSE(heard);
  EXPECT_EQ(heard.error().code, ErrorCode::Cancelled);
  EXPECT_EQ(fake_.recognitions.size(), 1U);
}

TEST(RecognitionOrder, ANaNLengthSortsAsTheLongestWithoutBreakingTheOrder) {
  const double nan = std::nan("");
  EXPECT_EQ(recognition_order({{0, 1}, {1, nan}, {2, 4}, {3, 4}}, true), (std::vector<std::size_t>{1, 2, 0, 3}));
  EXPECT_EQ(recognition_order({{0, 1}, {2, 4}}, false), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace dubdesk
