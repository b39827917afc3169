// Lines with leading times and speaker labels into rows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/timed_lines.hpp"

namespace dubdesk {
namespace {

TEST(TimedLines, LeadingTime) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  // A time starts with a digit after optional spaces, contains a colon and is at most 13 bytes
  // long; a longer run is refused whole, not cut. A full stop at its end goes back to the rest, as
  // in "10:00:01,500.", but ";" stays with the time. "12.05.2024" has no colon and is therefore no
  // time.
  const std::vector<Case> cases = {
      {"01:02:03:04 Hello", {{"01:02:03:04", " Hello"}}},
      {"  10:00:01,500.", {{"10:00:01,500", "."}}},
      {"12:30; rest", {{"12:30;", " rest"}}},  // ";" is not removed
      {"1:2:3:4:5:6:7 x", {{"1:2:3:4:5:6:7", " x"}}},  // 13 bytes
      {"1:2:3:4:5:6:78 x", std::nullopt},              // 14 bytes
      {"12.05.2024", std::nullopt},
      {":30", std::nullopt},
      {"Scene 1:", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = leading_time(c.text);
    // Fatal, so that below a value in `got` also means one in `expected`, which is then
    // dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->time, c.expected->first) << c.text;
      EXPECT_EQ(got->rest, c.expected->second) << c.text;
    }
  }
}

TEST(TimedLines, ParseTimedLine) {
  struct Case {
    std::string line;
    bool blank;
    std::string start, end, text;
  };
  // Separators after a time are dropped, whether hyphen, arrow, dash or a doubled dash, also
  // between the second time and the text. `blank` is true only for a line of nothing but white
  // space: a line with two times and no text has empty `text` yet is not blank.
  const std::vector<Case> cases = {
      {"00:01:02:10 - 00:01:04:00 Hello there", false, "00:01:02:10", "00:01:04:00",
       "Hello there"},
      {"00:00:05,000 --> 00:00:07,000", false, "00:00:05,000", "00:00:07,000", ""},
      {"00:00:05,000 --> 00:00:07,000 Hi", false, "00:00:05,000", "00:00:07,000", "Hi"},
      {"12:30 — Anna: Hi", false, "12:30", "", "Anna: Hi"},
      {"00:01 –– 00:02\t- text", false, "00:01", "00:02", "text"},
      {"Anna: Hi", false, "", "", "Anna: Hi"},
      {"  \t ", true, "", "", ""},
      {"", true, "", "", ""},
  };
  for (const auto& c : cases) {
    const TimedLine got = parse_timed_line(c.line);
    EXPECT_EQ(got.blank, c.blank) << c.line;
    EXPECT_EQ(got.start, c.start) << c.line;
    EXPECT_EQ(got.end, c.end) << c.line;
    EXPECT_EQ(got.text, c.text) << c.line;
  }
}

TEST(TimedLines, SpeechesRunOnUntilABreak) {
  struct Case {
    const char* what;
    std::string text;
    ScriptRows rows;
  };
  // A line without a label joins the speech above it until a blank line, a start time or a new
  // label comes. In the last case of times and speakers "Bob: No" therefore gets its own row,
  // though Bob was already speaking. Without an open speech, as in "one" and "two", each line
  // stays a row. Columns that no row fills are left out.
  const std::vector<Case> cases = {
      {"same speaker twice, then a continuation", "Anna: one\nAnna: two\nand more",
       {{"Role", "Text"}, {"Anna", "one"}, {"Anna", "two and more"}}},
      {"a single lower-case label stays text", "Anna: once\nplain",
       {{"Text"}, {"Anna: once"}, {"plain"}}},
      {"a capitals label is taken once", "JOHN: hi\nthere",
       {{"Role", "Text"}, {"JOHN", "hi there"}}},
      {"a blank line closes the speech", "BOB: hi\n\nafter",
       {{"Role", "Text"}, {"BOB", "hi"}, {"", "after"}}},
      {"a start time starts a new row", "BOB: hi\n00:01 later",
       {{"Start", "Role", "Text"}, {"", "BOB", "hi"}, {"00:01", "", "later"}}},
      {"times and speakers",
       "00:00:01,000 --> 00:00:02,000 ANNA: Hi\n00:00:03,000 - 00:00:04,000 Bob: Yes\n"
       "Bob: No",
       {{"Start", "End", "Role", "Text"},
        {"00:00:01,000", "00:00:02,000", "ANNA", "Hi"},
        {"00:00:03,000", "00:00:04,000", "Bob", "Yes"},
        {"", "", "Bob", "No"}}},
      {"lines without roles never join", "one\ntwo\n\nthree",
       {{"Text"}, {"one"}, {"two"}, {"three"}}},
      {"empty text", "", {{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_timed_lines(c.text), c.rows) << c.what;
}

}  // namespace
}  // namespace dubdesk
