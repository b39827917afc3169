// Delimiter sniffing and the quoted-field rules of delimited text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/sheets/read_delimited.hpp"

namespace dubdesk {
namespace {

// Checks how a delimiter is guessed from the first line with text, and how fields and rows are
// split with a guessed or a given one.
TEST(ReadDelimited, SniffsTheDelimiterOfTheFirstFilledLine) {
  struct Case {
    std::string text;
    char delimiter;
  };
  // The most frequent candidate wins, with those inside quotes left out. On equal counts the
  // semicolon and the tab each beat the comma, which is also the answer when none occurs.
  const std::vector<Case> cases = {
      {"a;b,c\n", ';'},
      {"a,b\tc\n", '\t'},
      {"\"x,y\";z\n", ';'},
      {"plain\n", ','},
      {"  \n\na\tb;c;d\n", ';'},
      {"a,b,c\td\n", ','},
      {"", ','},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_delimiter(c.text), c.delimiter) << c.text;
}

TEST(ReadDelimited, SplitsFieldsAndRows) {
  struct Case {
    std::string text;
    std::optional<char> delimiter;
    ScriptRows rows;
  };
  // Without a delimiter the text is sniffed. A final line break adds no row, but an empty line
  // gives a row with one empty field. Blanks are dropped before an opening quote and kept
  // otherwise.
  const std::vector<Case> cases = {
      {"a,b\nc,d\n", std::nullopt, {{"a", "b"}, {"c", "d"}}},
      {"a,b", std::nullopt, {{"a", "b"}}},
      {"x,y\tz\n", '\t', {{"x,y", "z"}}},
      {"\"say \"\"hi\"\"\",b\n", std::nullopt, {{"say \"hi\"", "b"}}},
      {"ab\"c,d\n", std::nullopt, {{"ab\"c", "d"}}},
      {"\"quoted\"tail,d\n", std::nullopt, {{"quotedtail", "d"}}},
      {"a,  \"b\"\n", std::nullopt, {{"a", "b"}}},
      {"\"line\nbreak, and comma\",z\n", std::nullopt, {{"line\nbreak, and comma", "z"}}},
      {"a,\"never closed\nstill, here", std::nullopt, {{"a", "never closed\nstill, here"}}},
      {"a,\"end\"", std::nullopt, {{"a", "end"}}},
      {"a\n\nb\n", std::nullopt, {{"a"}, {""}, {"b"}}},
      {" a , b ", std::nullopt, {{" a ", " b "}}},
      {"a,\n", std::nullopt, {{"a", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_delimited(c.text, c.delimiter), c.rows) << c.text;
}

}  // namespace
}  // namespace dubdesk
