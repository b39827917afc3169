// Line translation on crafted models whose greedy decoding is known: a chosen word, the
// length limit of a cycle without the end token, and a stale ticket.
#include "auto/translate/translate_line.hpp"

#include <gtest/gtest.h>

#include "native/translator_files.hpp"

namespace dubdesk {
namespace {

using testing::TranslatorFiles;

// Each test writes a translator whose next token depends only on the last one, loads it and
// translates lines with it. Decoding starts from id 0 and follows the map until it gives the end
// token 1 or reaches the length limit, so the expected text can be read off the map whatever the
// input says. One translator serves several lines in a row, which works only if each call leaves
// the decoder caches empty, on failure too.
Translator crafted(TranslatorFiles& files, const std::map<std::uint32_t, std::uint32_t>& next) {
  files.write(testing::successor_t5(testing::successor_config(), next), testing::successor_config(),
              testing::crafted_tokenizer());
  auto translator = load_translator(files.weights, files.tokenizer, files.config);
  EXPECT_TRUE(translator) << (translator ? "" : translator.error().params.dump());
  return std::move(*translator);
}

// start → pieces[0] → … → the last piece → `end`.
std::map<std::uint32_t, std::uint32_t> chain(const std::vector<std::string>& pieces, std::uint32_t end) {
  const Json tokenizer = testing::crafted_tokenizer();
  std::map<std::uint32_t, std::uint32_t> next;
  std::uint32_t from = 0;
  for (const std::string& piece : pieces) {
    // The pieces must differ, as each id has one successor. For x, y, x the last step replaces x →
    // y with x → end, and decoding would stop after the first x.
    next[from] = testing::piece_id(tokenizer, piece);
    from = next[from];
  }
  next[from] = end;
  return next;
}

TEST(TranslateLine, GreedyDecodingFollowsTheCraftedSuccessors) {
  TranslatorFiles files;
  Translator translator = crafted(files, chain({"\u2581п", "р", "и", "в", "і", "т"}, 1));
  JobCounter counter;
  // Six pieces and the end fit the length limit even for the empty text, as the limit is never
  // below 15.
  for (const char* text : {"good morning", "", "12, 13.", "a much longer line of text than the word it becomes"}) {
    auto translated = translate_line(translator, text, counter.begin());
    ASSERT_TRUE(translated) << translated.error().params.dump();
    EXPECT_EQ(*translated, "привіт") << text;
    EXPECT_TRUE(t5_caches_empty(*translator.model));
  }
}

TEST(TranslateLine, AnEndAtOnceGivesAnEmptyText) {
  TranslatorFiles files;
  Translator translator = crafted(files, {{0, 1}});
  JobCounter counter;
  // The fallback "failed" keeps an error apart from a translation that is rightly empty.
  EXPECT_EQ(translate_line(translator, "good morning", counter.begin()).value_or("failed"), "");
}

TEST(TranslateLine, ACycleWithoutTheEndStopsAtThreeTimesTheInputPlusFifteen) {
  TranslatorFiles files;
  const Json tokenizer = testing::crafted_tokenizer();
  const std::uint32_t x = testing::piece_id(tokenizer, "x"), y = testing::piece_id(tokenizer, "y");
  Translator translator = crafted(files, {{0, x}, {x, y}, {y, x}});
  JobCounter counter;
  for (const std::string text : {"", "ab", "hello there, friend"}) {
    // n counts the language tag and the end token as well as the text, so it isn't zero even for
    // "".
    const std::size_t n = translator.tokenizer.encode("<2uk> " + text).value().size();
    auto translated = translate_line(translator, text, counter.begin());
    ASSERT_TRUE(translated) << translated.error().params.dump();
    std::string expected;
    // With n = 4 the limit is 27 pieces: x at even places, y at odd ones, so the text starts and
    // ends with x.
    for (std::size_t i = 0; i < 3 * n + 15; ++i) expected += i % 2 ? "y" : "x";
    EXPECT_EQ(*translated, expected) << text << ", n = " << n;
    EXPECT_TRUE(t5_caches_empty(*translator.model));
  }
}

TEST(TranslateLine, AStaleTicketIsCancelledBeforeTheDecoderStepWithTheCachesEmpty) {
  TranslatorFiles files;
  Translator translator = crafted(files, chain({"\u2581п", "р", "и", "в", "і", "т"}, 1));
  JobCounter counter;
  // The ticket is taken before the cancel, which makes it stale before translation starts.
  const JobTicket stale = counter.begin();
  counter.cancel();
  auto cancelled = translate_line(translator, "good morning", stale);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), error_cancelled());
  EXPECT_TRUE(t5_caches_empty(*translator.model));
  // The translator goes on with the next line from nothing.
  EXPECT_EQ(translate_line(translator, "good morning", counter.begin()).value_or("failed"), "привіт");
}

TEST(TranslateLine, TextTheTokenizerCannotEncodeFailsWithItsDetail) {
  TranslatorFiles files;
  Translator translator = crafted(files, chain({"\u2581п", "р", "и", "в", "і", "т"}, 1));
  JobCounter counter;
  // The byte 0xFF can't occur in valid UTF-8.
  auto failed = translate_line(translator, "bad \xff byte", counter.begin());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::AutoTranslate);
  EXPECT_TRUE(failed.error().params.contains("detail"));
  EXPECT_TRUE(t5_caches_empty(*translator.model));
}

}  // namespace
}  // namespace dubdesk
