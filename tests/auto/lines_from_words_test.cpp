// Draft lines from words and speaker turns.
#include "auto/lines/lines_from_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auto/lines/text_ends.hpp"

namespace dubdesk {
namespace {

// The default probability is above 0.55, under which a line is flagged Low, so a case gets that
// flag only by asking for it.
Word word(std::string text, double start, double end, float p = 0.9f) { return Word{start, end, std::move(text), p}; }

// A run of words of 0.95 s with 0.05 s between them; the texts are w0, w1 ... with the
// given suffix on word `marked`.
std::vector<Word> run_of_words(std::size_t count, std::size_t marked, const std::string& mark) {
  std::vector<Word> words;
  for (std::size_t k = 0; k < count; ++k) {
    words.push_back(word("w" + std::to_string(k) + (k == marked ? mark : ""), static_cast<double>(k),
                         static_cast<double>(k) + 0.95));
  }
  return words;
}

struct Expected {
  std::string text;
  std::uint64_t speaker;
  std::array<std::uint64_t, 2> window;
  std::vector<LineFlag> flags = {};
};

struct LinesCase {
  std::string name;
  std::vector<Word> words;
  std::vector<DiarizeSegment> segments;
  std::vector<Expected> lines;
  // At 24 fps this is over 400 s, past the last word of every case that keeps it, so the film's
  // end cuts a window only where a case sets its own frame count.
  std::uint64_t frames = 10000;
};

// Gives the text of words from up to, but not including, to. The default marked, 99, is past the
// end of any run here and so marks nothing.
std::string joined(std::size_t from, std::size_t to, const std::string& mark = "", std::size_t marked = 99) {
  std::string text;
  for (std::size_t k = from; k < to; ++k) {
    if (!text.empty()) text += ' ';
    text += "w" + std::to_string(k) + (k == marked ? mark : "");
  }
  return text;
}

TEST(LinesFromWords, EdgeCases) {
  const std::string w59(59, 'x');
  const std::string w60(60, 'y');
  const std::string w61(61, 'z');
  const std::vector<LinesCase> cases = {
      {"no words", {}, {{0, 5, 1}}, {}},
      {"no turns: speaker 0", {word("Hello", 1.0, 1.5), word("there", 1.6, 2.0)}, {}, {{"Hello there", 0, {21, 51}}}},
      {"equal overlap: the later turn",
       {word("a", 1.0, 2.0)},
       {{1.5, 3, 7}, {0, 1.5, 4}},
       {{"a", 7, {21, 51}, {LineFlag::Overlap}}}},
      {"in a gap: the nearer turn", {word("a", 1.25, 1.5)}, {{0, 1, 1}, {3, 4, 2}}, {{"a", 1, {27, 39}}}},
      {"in a gap, equally near: the following turn", {word("a", 1.75, 2.25)}, {{0, 1, 1}, {3, 4, 2}}, {{"a", 2, {39, 57}}}},
      {"before every turn: the first", {word("a", 0.5, 0.75)}, {{3, 4, 2}, {1, 2, 5}}, {{"a", 5, {9, 21}}}},
      {"a block takes its heaviest speaker",
       {word("a", 0, 0.9), word("b", 0.95, 1.55)},
       {{0, 0.92, 1}, {0.92, 2, 2}},
       {{"a b", 1, {0, 40}, {LineFlag::Overlap}}}},
      {"a word of no length weighs 0.05 s",
       {word("a", 0, 0), word("b", 0.1, 0.145)},
       {{0, 0.04, 5}, {0.04, 1, 6}},
       {{"a b", 5, {0, 6}}}},
      {"one-word blocks keep their speakers",
       {word("Yes.", 0, 0.5), word("No.", 0.6, 1.0)},
       {{0, 0.55, 1}, {0.55, 1, 2}},
       {{"Yes.", 1, {0, 15}}, {"No.", 2, {12, 27}}}},
      {"sentence end and 0.25 s", {word("Stop.", 0, 0.5), word("Go", 0.75, 1)}, {}, {{"Stop.", 0, {0, 15}}, {"Go", 0, {15, 27}}}},
      {"closing quote after the full stop",
       {word("Stop.\u201d", 0, 0.5), word("Go", 0.75, 1)},
       {},
       {{"Stop.\u201d", 0, {0, 15}}, {"Go", 0, {15, 27}}}},
      {"no sentence end, 0.25 s", {word("Stop", 0, 0.5), word("go", 0.75, 1)}, {}, {{"Stop go", 0, {0, 27}}}},
      {"a comma does not end the line", {word("Stop,", 0, 0.5), word("go", 0.75, 1)}, {}, {{"Stop, go", 0, {0, 27}}}},
      {"a pause of 0.36 s", {word("a", 0, 0.5), word("b", 0.86, 1)}, {}, {{"a", 0, {0, 15}}, {"b", 0, {18, 27}}}},
      {"past 8 s: the latest best split at a third or later",
       run_of_words(9, 1, ","),
       {},
       {{joined(0, 8, ",", 1), 0, {0, 191}}, {"w8", 0, {191, 218}}}},
      {"past 8 s: after the comma",
       run_of_words(9, 2, ","),
       {},
       {{joined(0, 3, ",", 2), 0, {0, 71}}, {joined(3, 9), 0, {71, 218}}}},
      {"exactly 8.0 s", {word("a", 0, 4), word("b", 4.25, 8.0)}, {}, {{"a b", 0, {0, 195}}}},
      {"8.25 s", {word("a", 0, 4), word("b", 4.25, 8.25)}, {}, {{"a", 0, {0, 99}}, {"b", 0, {99, 201}}}},
      {"exactly 120 characters", {word(w59, 0, 1), word(w60, 1, 2)}, {}, {{w59 + " " + w60, 0, {0, 51}}}},
      {"121 characters", {word(w59, 0, 1), word(w61, 1, 2)}, {}, {{w59, 0, {0, 24}}, {w61, 0, {24, 51}}}},
      {"one long word", {word("aaaa", 0, 10)}, {}, {{"aaaa", 0, {0, 243}}}},
      {"mean p 0.549", {word("a", 0, 1, 0.549f)}, {}, {{"a", 0, {0, 27}, {LineFlag::Low}}}},
      {"mean p 0.55", {word("a", 0, 1, 0.5f), word("b", 1, 1.5, 0.6f)}, {}, {{"a b", 0, {0, 39}}}},
      {"square brackets", {word("[music]", 0, 1)}, {}, {{"[music]", 0, {0, 27}, {LineFlag::Music}}}},
      {"a note inside", {word("la", 0, 1), word("\u266a", 1, 1.5)}, {}, {{"la \u266a", 0, {0, 39}, {LineFlag::Music}}}},
      {"stars and parentheses",
       {word("*hums*", 0, 1), word("(laughs)", 2, 3), word("()", 4, 5)},
       {},
       {{"*hums*", 0, {0, 27}, {LineFlag::Music}}, {"(laughs)", 0, {45, 75}, {LineFlag::Music}}, {"()", 0, {93, 123}}}},
      {"low and music together", {word("[x]", 0, 1, 0.1f)}, {}, {{"[x]", 0, {0, 27}, {LineFlag::Low, LineFlag::Music}}}},
      {"window at 24 fps", {word("a", 10, 12)}, {}, {{"a", 0, {237, 291}}}},
      {"window past the film's end", {word("a", 10, 12)}, {}, {{"a", 0, {237, 250}}}, 250},
      {"a film of no frames", {word("a", 10, 12)}, {}, {{"a", 0, {0, 1}}}, 0},
      {"another speaker over less than 0.25 s",
       {word("a", 0, 2)},
       {{0, 2, 0}, {1.5, 1.7, 1}},
       {{"a", 0, {0, 51}}}},
      {"same speaker: windows meet at the midpoint",
       {word("One.", 1.0, 2.0), word("Two", 2.2, 3.0)},
       {},
       {{"One.", 0, {21, 50}}, {"Two", 0, {50, 75}}}},
      {"different speakers may overlap",
       {word("One.", 1.0, 2.0), word("Two", 2.2, 3.0)},
       {{0, 2.1, 0}, {2.1, 4, 1}},
       {{"One.", 0, {21, 51}}, {"Two", 1, {50, 75}}}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DraftLine> lines = lines_from_words(c.words, c.segments, LineRules{}, 24.0, c.frames);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      // A gap of 0.25 s ends a line after a full stop, even with a closing quote behind it, but
      // not after a comma; 0.36 s ends it without any mark. In the nine-word runs, 8.95 s long, a
      // comma after w2 takes the split, while one after w1 comes before a third of the run, so the
      // split falls at the last gap, before w8.
      EXPECT_EQ(lines[i].text, c.lines[i].text);
      // The heaviest speaker of a block wins: 0.9 s for speaker 1 against 0.6 s for speaker 2
      // gives 1. A word of no length weighs 0.05 s, which beats one of 0.045 s. A word outside the
      // turns takes the nearest: 1.25 to 1.5 lies 0.25 s after the first turn and 1.5 s before the
      // second.
      EXPECT_EQ(lines[i].speaker, c.lines[i].speaker);
      // Windows are in frames, with 0.1 s added on each side, the start rounded down and the end
      // up: 1.0 to 2.0 s gives 0.9 * 24 = 21.6 and 2.1 * 24 = 50.4, so {21, 51}. Where the margins
      // of two lines of one speaker would cross, both use the midpoint: between 2.0 and 2.2 that
      // is 2.1 s, frame 50. Ends past the film are cut to its length, but a film of no frames
      // still gives {0, 1}.
      EXPECT_EQ(lines[i].window, c.lines[i].window);
      // Another speaker over 0.2 s of the line sets no Overlap; 0.5 s does. Low goes by the plain
      // mean over the words: 0.5 for a word of 1 s and 0.6 for one of 0.5 s make 0.55 and no flag,
      // where a mean weighted by time would be 0.533.
      EXPECT_EQ(lines[i].flags, c.lines[i].flags);
      EXPECT_FALSE(lines[i].source);
    }
  }
}

TEST(LinesFromWords, ConfidenceIsTheMeanProbability) {
  const auto lines = lines_from_words({word("a", 0, 1, 0.5f), word("b", 1, 2, 0.75f)}, {}, LineRules{}, 24.0, 100);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].confidence, 0.625f);
}

TEST(LinesFromWords, TextEnds) {
  // Closing quotes and brackets at the end are passed over before the last mark is looked at. Text
  // made only of closers, or a mark with a letter after it, does not end a sentence.
  for (const char* text : {"end.", "what?", "so!", "and\u2026", "said.\"", "(end.)", "\u00abend.\u00bb", "end.')]"}) {
    EXPECT_TRUE(ends_sentence(text)) << text;
  }
  for (const char* text : {"", "\"')", "end", "end,", "end.x", "\u2026no"}) {
    EXPECT_FALSE(ends_sentence(text)) << text;
  }
  for (const char* text : {"a,", "a;", "a:", "a\u2014", "a-"}) EXPECT_TRUE(ends_clause(text)) << text;
  // Unlike in ends_sentence, a closing quote after the mark is not passed over.
  for (const char* text : {"", "a", "a.", "a,\""}) EXPECT_FALSE(ends_clause(text)) << text;
  // Characters are counted, not bytes: these three take 2, 3 and 1 bytes in UTF-8.
  EXPECT_EQ(character_count("\u0444\u2026a"), 3u);
}

TEST(LinesFromWords, DraftLineJson) {
  DraftLine line{"Bonjour", std::string("Hello"), 2, {10, 20}, 0.5f, {LineFlag::Low, LineFlag::Overlap}};
  EXPECT_EQ(draft_line_json(line).dump(),
            R"({"text":"Bonjour","source":"Hello","speaker":2,"window":[10,20],"confidence":0.5,"flags":["low","overlap"]})");
  line.source.reset();
  // JSON has no NaN, so the confidence is written as null, whereas a source that is not set loses
  // its key altogether.
  line.confidence = std::nanf("");
  line.flags = {LineFlag::Music};
  EXPECT_EQ(draft_line_json(line).dump(),
            R"({"text":"Bonjour","speaker":2,"window":[10,20],"confidence":null,"flags":["music"]})");
}

}  // namespace
}  // namespace dubdesk
