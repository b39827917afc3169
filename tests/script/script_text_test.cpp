// The shared text rules of the script readers: white space, speaker prefixes, columns.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "script/script_text.hpp"

namespace dubdesk {
namespace {

// Checks the text rules one by one with tables of inputs and expected results. White space is
// collapsed, a speaker's name is split off a line, names are confirmed over all the texts, and
// columns without data are dropped. The split judges a single line by its form alone, so it
// accepts "Note: call back"; the confirmation then refuses that name by looking at the whole set.
TEST(ScriptText, CollapseSpacesJoinsWordsWithOneSpace) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" a\t b\n c ", "a b c"},
      {"\u00A0no\u2003break\u3000", "no break"},  // no-break, em and ideographic spaces
      {" \t\n ", ""},
      {"", ""},
      {"Олена  каже", "Олена каже"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_spaces(c.text), c.expected) << c.text;
}

// A name starts with no digit, has at most four words and 40 characters, and needs text after its
// colon or tab. Blanks around the name and the text are trimmed.
TEST(ScriptText, SplitSpeakerRecognisesNamePrefixes) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  // Exactly at the limit of 40 characters; the case with one more "a" in front is refused.
  const std::string name40(40, 'a');
  const std::vector<Case> cases = {
      {"ANNA: Hi", {{"ANNA", "Hi"}}},
      {"Dr. Smith-Jones (V.O.): Wait", {{"Dr. Smith-Jones (V.O.)", "Wait"}}},
      {"Олена: Так", {{"Олена", "Так"}}},
      {"Anna\tHi there", {{"Anna", "Hi there"}}},
      {"  O’Neil  :  spaced out ", {{"O’Neil", "spaced out"}}},
      {"Agent 007: Go", {{"Agent 007", "Go"}}},
      {"a b c d: four words", {{"a b c d", "four words"}}},
      {name40 + ": x", {{name40, "x"}}},
      {"12:30 Meeting", std::nullopt},   // starts with a digit
      {"Note, this: x", std::nullopt},   // comma
      {"Anna:", std::nullopt},           // nothing after the colon
      {"Anna:   ", std::nullopt},
      {"a b c d e: x", std::nullopt},    // five words
      {"a" + name40 + ": x", std::nullopt},  // 41 characters
      {"Anna/Bob: x", std::nullopt},
      {"An\u00A0na: x", std::nullopt},   // no-break space inside
      {": x", std::nullopt},
      {"plain text", std::nullopt},
      {"Time: 10:30", {{"Time", "10:30"}}},  // the first colon splits
  };
  for (const auto& c : cases) {
    const auto split = split_speaker(c.text);
    // Stops on a mismatch, so that the block below can read the expected pair whenever there is a
    // split.
    ASSERT_EQ(split.has_value(), c.expected.has_value()) << c.text;
    if (split) {
      EXPECT_EQ(split->name, c.expected->first) << c.text;
      EXPECT_EQ(split->rest, c.expected->second) << c.text;
    }
  }
}

TEST(ScriptText, ConfirmedSpeakersNeedTwoTextsOrNoLowerCase) {
  struct Case {
    std::vector<std::string> texts;
    std::set<std::string> expected;
  };
  // A name counts when two texts begin with it, spelled alike, or when it has no lower-case
  // letter, even if seen once. Digits don't spoil that, as "JOHN 2" shows, and lower case is
  // recognised beyond ASCII: "Анна" needs its second text.
  const std::vector<Case> cases = {
      {{"Anna: one", "Anna: two"}, {"Anna"}},
      {{"Anna: one", "anna: two"}, {}},  // compared with case
      {{"ANNA: once"}, {"ANNA"}},
      {{"JOHN 2: once"}, {"JOHN 2"}},
      {{"Note: call back"}, {}},
      {{"Ånna: once"}, {}},
      {{"Анна: once"}, {}},
      {{"Анна: one", "Анна: two", "plain"}, {"Анна"}},
      {{"ANNA: Hi", "Bob: Yes", "Bob: No", "Note: later"}, {"ANNA", "Bob"}},
  };
  for (const auto& c : cases) EXPECT_EQ(confirmed_speakers(c.texts), c.expected);
}

TEST(ScriptText, KeepFilledColumnsDropsColumnsWithoutData) {
  struct Case {
    std::vector<std::string_view> header;
    ScriptRows rows;
    ScriptRows expected;
  };
  // The header comes out as the first row. A cell of blanks is no data, so Role goes although one
  // of its cells is " ". Without any rows, the result is the emptied header alone.
  const std::vector<Case> cases = {
      {{"Start", "End", "Role", "Text"},
       {{"1", "2", "", "a"}, {"3", "4", " ", "b"}},
       {{"Start", "End", "Text"}, {"1", "2", "a"}, {"3", "4", "b"}}},
      // Short rows are padded, cells past the header dropped.
      {{"A", "B"}, {{"x"}, {"", "y", "extra"}}, {{"A", "B"}, {"x", ""}, {"", "y"}}},
      // No data: every row comes out empty.
      {{"A", "B"}, {{"", " "}}, {{}, {}}},
      {{"A"}, {}, {{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_filled_columns(c.header, c.rows), c.expected);
}

}  // namespace
}  // namespace dubdesk
