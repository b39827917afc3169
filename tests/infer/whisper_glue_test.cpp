// The recogniser's glue over a scripted shim: word assembly, the language, the errors, the
// voice-activity bound, the model's one free, and the library's log.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/job/job_ticket.hpp"
#include "infer/inference_threads.hpp"
#include "infer/vad_segments.hpp"
#include "infer/whisper_log.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_track_recognizer.hpp"
#include "infer/whisper_words.hpp"
#include "support/captured_diagnostics.hpp"
#include "support/fake_whisper.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::FakeToken;
using testing::FakeWhisper;

constexpr int kEot = 50257;

// The model's context is counted in the fake when it is freed, so the fake has to outlive the
// model. The tests declare the fake first, which makes it the last to be destroyed.
WhisperModel loaded(const FakeWhisper& fake) {
  auto model = load_whisper_model(fake.shim(), "/models/m.bin");
  EXPECT_TRUE(model);
  return std::move(*model);
}

// Token times are hundredths of a second and a word's probability is the mean over its tokens. In
// the first row 0.5, 1.0 and 0.75 give 0.75, and the word runs from the first token's start (0) to
// the last one's end (60, so 0.6 s).
TEST(WhisperWords, AssemblesWordsFromTokens) {
  struct Case {
    const char* name;
    // Segments on the outside, tokens within. A token is its id, text, probability, start and end.
    std::vector<std::vector<FakeToken>> segments;
    // Seconds, added after the token times are converted: 12.5 with a token from 40 to 90 gives
    // 12.9 to 13.4.
    double offset;
    std::vector<Word> words;
  };
  // Some rows fix an order of steps. Skipped ids do not break a word, so "two" joins " one" across
  // the two special tokens between them. The bytes of a word are joined before they are checked as
  // UTF-8; checking token by token would spoil a character split between two of them. An empty
  // token still counts in the mean: 1, 0.5 and 0 give 0.5, where leaving it out would give 0.75.
  const std::vector<Case> cases = {
      {"a word continues until a token starts with a space",
       {{{1, " Hel", 0.5f, 0, 30}, {2, "lo", 1.0f, 30, 50}, {3, ",", 0.75f, 50, 60},
         {4, " world", 1.0f, 70, 120}}},
       0,
       {{0.0, 0.6, "Hello,", 0.75f}, {0.7, 1.2, "world", 1.0f}}},
      {"a first token without a space starts a word",
       {{{1, "Hi", 1, 0, 10}, {2, " there", 1, 10, 20}}},
       0,
       {{0.0, 0.1, "Hi", 1}, {0.1, 0.2, "there", 1}}},
      {"words of white space only are dropped (U+3000 is white space)",
       {{{1, " ", 1, 0, 5}, {2, " Hi", 1, 5, 10}, {3, " ", 1, 10, 15}, {4, " \xE3\x80\x80", 1, 15, 20}}},
       0,
       {{0.05, 0.1, "Hi", 1}}},
      {"an end before the start gives the start",
       {{{1, " late", 1, 150, 100}}},
       0,
       {{1.5, 1.5, "late", 1}}},
      {"the offset is added to every time",
       {{{1, " at", 1, 40, 90}}},
       12.5,
       {{12.9, 13.4, "at", 1}}},
      {"end of text and every id above it are skipped; the one below is text",
       {{{50365, "[_BEG_]", 1, 0, 0}, {1, " one", 1, 0, 10}, {kEot, "[_EOT_]", 1, 10, 10},
         {kEot + 1, "[_SOT_]", 1, 10, 10}, {kEot - 1, "two", 1, 10, 20},
         {50465, "[_TT_100]", 1, 20, 20}}},
       0,
       {{0.0, 0.2, "onetwo", 1}}},
      {"a character split across tokens comes out whole",
       {{{1, " \xD0", 1, 0, 10}, {2, "\xBF\xD1\x80", 1, 10, 20}, {3, "\xD0\xB8", 1, 20, 30}}},
       0,
       {{0.0, 0.3, "\xD0\xBF\xD1\x80\xD0\xB8", 1}}},
      {"an ill-formed sequence becomes U+FFFD",
       {{{1, " a\xFF", 1, 0, 10}, {2, "b", 1, 10, 20}}},
       0,
       {{0.0, 0.2, "a\xEF\xBF\xBD" "b", 1}}},
      {"words run on across segments; an empty token continues the word",
       {{{1, " Hel", 1, 0, 10}}, {{2, "lo", 0.5f, 10, 20}, {3, "", 0, 20, 30}}},
       0,
       {{0.0, 0.3, "Hello", 0.5f}}},
  };
  for (const Case& c : cases) {
    FakeWhisper fake;
    fake.segments = c.segments;
    fake.eot = kEot;
    const WhisperModel model = loaded(fake);
    // Silence is enough: the words come from the fake's script, and only the number of samples is
    // checked.
    const std::vector<float> samples(32000, 0.0f);
    const JobCounter counter;
    auto chunk = whisper_words(model, samples, c.offset, "en", counter.begin());
    ASSERT_TRUE(chunk) << c.name << ": " << error_text(chunk.error());
    // Stops the test on a wrong count, so the loop below never indexes past the end.
    ASSERT_EQ(chunk->words.size(), c.words.size()) << c.name;
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      const Word& got = chunk->words[i];
      const Word& want = c.words[i];
      EXPECT_EQ(got.text, want.text) << c.name;
      // Compared within a tolerance because times such as 12.9 have no exact binary form.
      EXPECT_NEAR(got.start, want.start, 1e-9) << c.name;
      EXPECT_NEAR(got.end, want.end, 1e-9) << c.name;
      EXPECT_FLOAT_EQ(got.p, want.p) << c.name;
    }
    EXPECT_EQ(fake.language, "en") << c.name;
    EXPECT_EQ(fake.samples, 32000) << c.name;
    EXPECT_EQ(fake.threads, model.threads()) << c.name;
    EXPECT_FALSE(fake.abort_answer) << c.name;
  }
}

// A language id of 2 comes back as "de". With -1 the answer is the code that was asked for, even
// when that was "auto". The last row also reports a negative number of segments, which gives an
// empty list of words and not an error.
TEST(WhisperWords, LanguageIsTheDetectedOneOrTheOneAsked) {
  struct Case {
    int lang_id;
    std::optional<int> segment_count;
    const char* asked;
    const char* answered;
  };
  for (const Case& c : std::vector<Case>{{2, {}, "auto", "de"},
                                         {-1, {}, "uk", "uk"},
                                         {-1, -3, "auto", "auto"}}) {
    FakeWhisper fake;
    fake.lang_id = c.lang_id;
    fake.segment_count = c.segment_count;
    const WhisperModel model = loaded(fake);
    const JobCounter counter;
    auto chunk = whisper_words(model, std::vector<float>(1600), 0, c.asked, counter.begin());
    ASSERT_TRUE(chunk) << error_text(chunk.error());
    EXPECT_EQ(chunk->language, c.answered) << c.asked;
    EXPECT_EQ(fake.language, c.asked);
    EXPECT_TRUE(chunk->words.empty());
  }
}

TEST(WhisperWords, FailuresAndCancellation) {
  struct Case {
    const char* name;
    // A string and not a `const char*`, since the first row holds a NUL that would end a C string
    // after "e".
    std::string language;
    int rc;
    bool cancel_inside;
    std::string error;
  };
  // Cancellation outranks the return code: a cancelled job answers "cancelled" whether the
  // recogniser returned 0 or -6. Only without a cancel does -6 become an error, with the code kept
  // in its detail.
  const std::vector<Case> cases = {
      {"a NUL in the language", std::string("e\0n", 3), 0, false,
       R"(request.invalid {"detail":"language code with a NUL"})"},
      {"the recogniser's failure", "en", -6, false, R"(auto.asr {"rc":-6})"},
      {"cancelled while recognising, though it returned 0", "en", 0, true, "cancelled"},
      {"cancelled while recognising and stopped by the callback", "en", -6, true, "cancelled"},
  };
  for (const Case& c : cases) {
    FakeWhisper fake;
    fake.rc = c.rc;
    // There is a word to be had, so the cancelled row that returned 0 shows that finished work is
    // dropped too.
    fake.segments = {{{1, " kept", 1, 0, 10}}};
    const JobCounter counter;
    // Taken before the cancel, which is what makes it stale while the fake is transcribing.
    const JobTicket ticket = counter.begin();
    if (c.cancel_inside) fake.during_transcribe = [&counter] { counter.cancel(); };
    {
      const WhisperModel model = loaded(fake);
      auto chunk = whisper_words(model, std::vector<float>(1600), 0, c.language, ticket);
      ASSERT_FALSE(chunk) << c.name;
      EXPECT_EQ(error_text(chunk.error()), c.error) << c.name;
      // The callback that whisper.cpp asks between its steps says stop once the job is stale.
      EXPECT_EQ(fake.abort_answer, c.cancel_inside) << c.name;
      // The failed call only borrowed the model, so the context is still alive here and goes when
      // the scope ends.
      EXPECT_EQ(fake.contexts_freed, 0) << c.name;
    }
    EXPECT_EQ(fake.contexts_freed, 1) << c.name;  // a failed chunk leaves its owner the one free
  }
}

TEST(WhisperModelLoad, PathsAndFailures) {
  {
    FakeWhisper fake;
    // The length is given because the text has a NUL inside: without it the path would end at
    // "/models/a" and be a valid one.
    const fs::path nul(std::string("/models/a\0b.bin", 15));
    auto model = load_whisper_model(fake.shim(), nul);
    ASSERT_FALSE(model);
    EXPECT_EQ(error_text(model.error()), "auto.modelPath");
    EXPECT_TRUE(fake.loaded_paths.empty());  // refused before anything is loaded
    EXPECT_EQ(error_text(model_path_cstring(nul).error()), "auto.modelPath");
  }
  {
    // A path is bytes: what is not UTF-8 passes unchanged.
    FakeWhisper fake;
    // The load fails only after the fake has noted the path, so the bytes that reached it can be
    // compared.
    fake.loads = false;
    // FF and FE never occur in UTF-8, and ED A0 80 would encode a surrogate, which UTF-8 forbids.
    // A conversion to text on the way would change them.
    const std::string bytes = "/models/\xFF\xFE-\xED\xA0\x80.bin";
    auto model = load_whisper_model(fake.shim(), fs::path(bytes));
    ASSERT_FALSE(model);
    EXPECT_EQ(error_text(model.error()), "auto.modelLoad");
    EXPECT_EQ(fake.loaded_paths, std::vector<std::string>{bytes});
    // A failed load made no context, so there is none to free.
    EXPECT_EQ(fake.contexts_freed, 0);
  }
}

// Two contexts are made. `third` gives up its own when it takes over the first one, which makes
// one free; resetting the slot frees the other. The three named models are then empty, so leaving
// the scope must not raise the count past 2.
TEST(WhisperModelLoad, AContextIsFreedExactlyOnce) {
  FakeWhisper fake;
  {
    WhisperModel first = loaded(fake);
    WhisperModel second = std::move(first);     // handed on: the moved-from value frees nothing
    WhisperModel third = loaded(fake);
    third = std::move(second);                  // the replaced context is freed at once
    EXPECT_EQ(fake.contexts_freed, 1);
    std::optional<WhisperModel> slot(std::move(third));
    slot.reset();
    EXPECT_EQ(fake.contexts_freed, 2);
  }
  EXPECT_EQ(fake.contexts_made, 2);
  EXPECT_EQ(fake.contexts_freed, 2);
}

TEST(VadSegments, TheBufferHoldsOneSpanPerTenthOfASecondAndSixteenMore) {
  // 16000 samples: c = 10, so 26 spans fit.
  const std::vector<float> samples(16000, 0.0f);
  struct Case {
    int found;
    std::string error;  // empty: the spans come back
  };
  // 26 spans fill the buffer exactly and are accepted. One more is refused as an error, not cut
  // down to what fits, and a negative count is a failure.
  for (const Case& c : std::vector<Case>{{0, ""}, {26, ""}, {27, "auto.vad"}, {-1, "auto.vad"}}) {
    FakeWhisper fake;
    fake.vad_found = c.found;
    // Always 27 pairs, one more than the buffer holds, whatever count the row reports. The times
    // are multiples of an eighth, which a float holds exactly, so the spans can be compared for
    // equality below.
    for (int i = 0; i < 27; ++i) {
      fake.vad_pairs.push_back(0.25f * static_cast<float>(i));
      fake.vad_pairs.push_back(0.25f * static_cast<float>(i) + 0.125f);
    }
    auto spans = vad_segments(fake.shim(), "/models/vad.bin", samples);
    EXPECT_EQ(fake.vad_capacity, 26) << c.found;
    EXPECT_EQ(fake.vad_path, "/models/vad.bin");
    EXPECT_EQ(fake.samples, 16000);
    EXPECT_EQ(fake.threads, 1);
    if (!c.error.empty()) {
      ASSERT_FALSE(spans) << c.found;
      EXPECT_EQ(error_text(spans.error()), c.error) << c.found;
      continue;
    }
    ASSERT_TRUE(spans) << c.found;
    ASSERT_EQ(spans->size(), static_cast<std::size_t>(c.found));
    for (int i = 0; i < c.found; ++i) {
      EXPECT_EQ((*spans)[i], (SpeechSpan{0.25 * i, 0.25 * i + 0.125})) << i;
    }
  }
  FakeWhisper fake;
  auto nul = vad_segments(fake.shim(), fs::path(std::string("/m\0.bin", 7)), samples);
  ASSERT_FALSE(nul);
  EXPECT_EQ(error_text(nul.error()), "auto.modelPath");
  // The path is refused before the shim is called, so the fake has seen none.
  EXPECT_TRUE(fake.vad_path.empty());
}

TEST(WhisperTrackRecognizer, LanguageAndSpeechThroughTheShim) {
  FakeWhisper fake;
  fake.vad_found = 1;
  fake.vad_pairs = {0.5f, 2.0f};
  fake.detected_language = 2;
  fake.detected_p = 0.75f;
  // The recogniser takes the model over and becomes the one to free its context, as the reset at
  // the end shows.
  auto recognizer = whisper_track_recognizer(loaded(fake), "/models/vad.bin");
  auto spans = recognizer->speech_spans(std::vector<float>(48000));
  ASSERT_TRUE(spans);
  EXPECT_EQ(*spans, (std::vector<SpeechSpan>{{0.5, 2.0}}));
  auto guess = recognizer->detect_language(std::vector<float>(48000));
  ASSERT_TRUE(guess);
  EXPECT_EQ(guess->code, "de");
  EXPECT_FLOAT_EQ(guess->probability, 0.75f);
  EXPECT_EQ(fake.samples, 48000);
  // A negative id is a failure here, with no asked language to fall back on.
  fake.detected_language = -1;
  auto failed = recognizer->detect_language(std::vector<float>(48000));
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "auto.language");
  recognizer.reset();
  EXPECT_EQ(fake.contexts_freed, 1);
}

TEST(WhisperLog, TroubleIsAWarningAndTheRestStaysOutOfTheLog) {
  // Has to be in place before the first line is logged, or that line would be missed.
  testing::CapturedDiagnostics captured;
  whisper_log_line(2, "whisper_model_load: n_vocab = 51866\n");
  whisper_log_line(1, "debug line\n");
  whisper_log_line(5, ".");
  whisper_log_line(4, "whisper_model_load: invalid model data (bad magic)\n");
  whisper_log_line(3, "whisper_vad: short input\n");
  // Levels 3 and 4 both come out as warnings, in the order they arrived and without their newline.
  // Levels 1, 2 and 5 leave no trace.
  EXPECT_EQ(captured.lines(),
            (std::vector<std::string>{
                "dubdesk::asr warning: whisper_model_load: invalid model data (bad magic)",
                "dubdesk::asr warning: whisper_vad: short input"}));
}

}  // namespace
}  // namespace dubdesk
