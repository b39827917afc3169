/*
 * Checks how a script line becomes the key that identifies its wording. The variant first selects
 * `short` or `text`, then stress marks are removed and white space is trimmed and collapsed, and
 * the resulting UTF-8 bytes are hashed. Fixed keys pin the exact result, comparisons between
 * spellings pin the normalising, and a shared vector file ties the keys to those of the web
 * application.
 */
#include "takes/text_key.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dubdesk {
namespace {

Json line_with(const char* text) { return Json{{"id", "L1"}, {"text", text}}; }

// Malformed lines give the key of empty text, not an error. `short` counts only for Variant::Short
// and only when it is a non-empty string.
TEST(TextKey, MatchesKnownKeysAndNormalisesText) {
  struct Case {
    const char* name;
    Json line;
    std::optional<Variant> variant;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"empty text", line_with(""), std::nullopt, "cbf29ce484222325"},
      {"abc", line_with("abc"), std::nullopt, "e71fa2190541574b"},
      {"abc padded with mixed white space", line_with("\t abc\u3000\n"), Variant::Full,
       "e71fa2190541574b"},
      {"stress mark removed inside a word", line_with("a\u0301bc"), std::nullopt,
       "e71fa2190541574b"},
      {"not an object", Json::array({"abc"}), std::nullopt, "cbf29ce484222325"},
      {"text not a string", Json{{"text", 5}}, std::nullopt, "cbf29ce484222325"},
      {"short chosen for the short variant", Json{{"text", "x y"}, {"short", "abc"}},
       Variant::Short, "e71fa2190541574b"},
      {"empty short falls back to text", Json{{"text", "abc"}, {"short", ""}}, Variant::Short,
       "e71fa2190541574b"},
      {"short not a string falls back to text", Json{{"text", "abc"}, {"short", 3}},
       Variant::Short, "e71fa2190541574b"},
      {"full variant ignores short", Json{{"text", "abc"}, {"short", "zz"}}, Variant::Full,
       "e71fa2190541574b"},
      {"absent variant ignores short", Json{{"text", "abc"}, {"short", "zz"}}, std::nullopt,
       "e71fa2190541574b"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_key(c.line, c.variant), c.key) << c.name;
}

TEST(TextKey, CollapsesWhiteSpaceAroundALoneStressMark) {
  const std::string plain = text_key(line_with("a b"), std::nullopt);
  EXPECT_EQ(text_key(line_with("  a \u0301 b "), std::nullopt), plain);
  EXPECT_EQ(text_key(line_with("a\u00a0\u2028\u202f\u0085b"), std::nullopt), plain);
  // Words joined, case and punctuation all change the key.
  for (const char* other : {"ab", "a  b.", "A b", "a\u200bb"})
    EXPECT_NE(text_key(line_with(other), std::nullopt), plain) << other;
  // Cyrillic bytes are hashed as UTF-8: two stressed spellings of one word agree.
  EXPECT_EQ(text_key(line_with("приве\u0301т"), std::nullopt),
            text_key(line_with("привет"), std::nullopt));
}

// The web application computes the same keys from the same file.
TEST(TextKey, AgreesWithTheSharedVectors) {
  // Found relative to this source file, two folders up and then in fixtures, so moving the test
  // breaks the path.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
                   "text_key_vectors.json");
  ASSERT_TRUE(in) << "text_key_vectors.json";
  const Json vectors = Json::parse(in);
  // An empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(vectors.at("cases").empty());
  for (const auto& c : vectors.at("cases"))
    EXPECT_EQ(text_key(line_with(c.at("text").get<std::string>().c_str()), std::nullopt),
              c.at("key").get<std::string>())
        << c.at("name").get<std::string>();
}

}  // namespace
}  // namespace dubdesk
