// The recogniser glue on the real library with tiny generated models: the crafted words and
// language, a stale ticket stopping the recogniser, the quantized types, the voice-activity
// detector, broken files, and a quiet standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/job/job_ticket.hpp"
#include "infer/vad_segments.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_shim.hpp"
#include "infer/whisper_track_recognizer.hpp"
#include "infer/whisper_words.hpp"
#include "native/tiny_models.hpp"
#include "support/captured_diagnostics.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

class RealRecognizer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder;
    for (const char* type : {"f16", "q8_0", "q5_0"}) {
      testing::make_recognizer(*folder_ / (std::string(type) + ".bin"), type);
    }
    testing::make_detector(*folder_ / "everywhere.bin", "everywhere");
    testing::make_detector(*folder_ / "nowhere.bin", "nowhere");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static fs::path model(const std::string& name) { return *folder_ / name; }

  // A copy of the file cut to half its length.
  static fs::path truncated(const std::string& name) {
    const fs::path whole = model(name), cut = model("cut-" + name);
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    return cut;
  }

  static testing::TempFolder* folder_;
  const WhisperShim& shim_ = linked_whisper_shim();
};
testing::TempFolder* RealRecognizer::folder_ = nullptr;

TEST_F(RealRecognizer, EachTypeSaysTheCraftedWordsOnTheCallersTimeLine) {
  // 3 s: the crafted segment ends inside the sound, where the recogniser leaves its end.
  const std::vector<float> silence(3 * 16000, 0.0f);
  struct Case {
    const char* file;
    const char* language;
    const char* answered;
  };
  for (const Case& c : std::vector<Case>{{"f16.bin", "auto", "uk"},
                                         {"q8_0.bin", "auto", "uk"},
                                         {"q5_0.bin", "auto", "uk"},
                                         {"f16.bin", "en", "en"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.language);
    auto loaded = load_whisper_model(shim_, model(c.file));
    ASSERT_TRUE(loaded) << error_text(loaded.error());
    const JobCounter counter;
    auto chunk = whisper_words(*loaded, silence, 12.5, c.language, counter.begin());
    ASSERT_TRUE(chunk) << error_text(chunk.error());
    EXPECT_EQ(chunk->language, c.answered);
    ASSERT_EQ(chunk->words.size(), 2u);
    // The segment runs from <|0.00|> to the crafted <|2.00|>; the recogniser shares it out
    // among the tokens by their length, and the offset moves it onto the caller's line.
    const std::vector<Word> expected = {{12.5, 13.66, "Hello,", 1}, {13.66, 14.5, "world", 1}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(chunk->words[i].text, expected[i].text);
      EXPECT_NEAR(chunk->words[i].start, expected[i].start, 1e-9);
      EXPECT_NEAR(chunk->words[i].end, expected[i].end, 1e-9);
      EXPECT_GT(chunk->words[i].p, 0.99f);
    }
  }
}

TEST_F(RealRecognizer, AStaleTicketStopsTheRecogniserThroughItsAbortCheck) {
  auto loaded = load_whisper_model(shim_, model("f16.bin"));
  ASSERT_TRUE(loaded);
  // A minute of sound: two windows, each with its segment, when nothing stops it.
  const std::vector<float> minute(60 * 16000, 0.0f);
  const JobCounter counter;
  auto whole = whisper_words(*loaded, minute, 0, "uk", counter.begin());
  ASSERT_TRUE(whole) << error_text(whole.error());
  EXPECT_EQ(shim_.n_segments(loaded->context()), 2);
  ASSERT_EQ(whole->words.size(), 4u);
  EXPECT_EQ(whole->words[2].text, "Hello,");
  EXPECT_NEAR(whole->words[2].start, 30.0, 1e-9);

  const JobTicket ticket = counter.begin();
  counter.cancel();
  auto stopped = whisper_words(*loaded, minute, 0, "uk", ticket);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(error_text(stopped.error()), "cancelled");
  // The check the recogniser asks before its first computation stopped it there.
  EXPECT_EQ(shim_.n_segments(loaded->context()), 0);
}

TEST_F(RealRecognizer, TheDetectorFindsSpeechEverywhereOrNowhere) {
  const std::vector<float> sound(3 * 16000, 0.0f);
  auto everywhere = vad_segments(shim_, model("everywhere.bin"), sound);
  ASSERT_TRUE(everywhere) << error_text(everywhere.error());
  ASSERT_EQ(everywhere->size(), 1u);
  EXPECT_DOUBLE_EQ(everywhere->front().start, 0.0);
  // The span covers the input; the detector's padding may reach a window past its end.
  EXPECT_GE(everywhere->front().end, 3.0);
  EXPECT_LE(everywhere->front().end, 3.05);

  auto nowhere = vad_segments(shim_, model("nowhere.bin"), sound);
  ASSERT_TRUE(nowhere) << error_text(nowhere.error());
  EXPECT_TRUE(nowhere->empty());
}

TEST_F(RealRecognizer, MissingAndTruncatedFilesAreRefused) {
  const std::vector<float> sound(16000, 0.0f);
  for (const fs::path& file : {model("absent.bin"), truncated("everywhere.bin")}) {
    auto spans = vad_segments(shim_, file, sound);
    ASSERT_FALSE(spans) << file;
    EXPECT_EQ(error_text(spans.error()), "auto.vad") << file;
  }
  for (const fs::path& file : {model("absent.bin"), truncated("q8_0.bin")}) {
    testing::CapturedDiagnostics log;
    auto loaded = load_whisper_model(shim_, file);
    ASSERT_FALSE(loaded) << file;
    EXPECT_EQ(error_text(loaded.error()), "auto.modelLoad") << file;
    // The library's reason reaches the diagnostics log as a warning of its own module.
    bool reason = false;
    for (const std::string& line : log.lines()) {
      EXPECT_EQ(line.rfind("dubdesk::asr warning: ", 0), 0u) << line;
      reason = reason || line.find(file.filename().string()) != std::string::npos ||
               line.find("failed") != std::string::npos;
    }
    EXPECT_TRUE(reason) << file;
  }
}

TEST_F(RealRecognizer, LanguageDetectionGivesTheCraftedLanguageAndProbability) {
  auto loaded = load_whisper_model(shim_, model("q5_0.bin"));
  ASSERT_TRUE(loaded);
  auto recognizer = whisper_track_recognizer(std::move(*loaded), model("everywhere.bin"));
  auto guess = recognizer->detect_language(std::vector<float>(5 * 16000, 0.0f));
  ASSERT_TRUE(guess) << error_text(guess.error());
  EXPECT_EQ(guess->code, "uk");
  EXPECT_NEAR(guess->probability, 0.9, 0.005);
}

TEST_F(RealRecognizer, NothingReachesStandardErrorWhileItWorks) {
  const std::vector<float> sound(2 * 16000, 0.0f);
  const fs::path errors = model("stderr.txt");
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* sink = std::fopen(errors.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  ::dup2(::fileno(sink), 2);
  {
    auto loaded = load_whisper_model(shim_, model("q8_0.bin"));
    const JobCounter counter;
    if (loaded) {
      EXPECT_TRUE(whisper_words(*loaded, sound, 0, "auto", counter.begin()));
      EXPECT_TRUE(detect_language(*loaded, sound));
    }
    EXPECT_TRUE(vad_segments(shim_, model("everywhere.bin"), sound));
    EXPECT_TRUE(loaded);
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(sink);
  std::ifstream in(errors);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace dubdesk
