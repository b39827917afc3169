// The rules every font source shares: the font-name rule, the choice of name-table texts,
// the cap-height ratio and the weight axis, on fonts the tests make.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fonts/font_name.hpp"
#include "fonts/parsed_face.hpp"
#include "support/test_fonts.hpp"

namespace dubdesk {
namespace {

using ::dubdesk::testing::named_test_font;
using ::dubdesk::testing::test_font_bytes;
using ::dubdesk::testing::TestFont;
using ::dubdesk::testing::TestName;
using ::dubdesk::testing::TestOs2;
using ::dubdesk::testing::woff_wrapped;

// The made font's face; the test stops when FreeType cannot read it.
ParsedFace parsed(const TestFont& font) {
  // Index 0 is the first face, the one a plain font file holds.
  auto face = parse_face(test_font_bytes(font), 0);
  // ASSERT cannot be used in a function that returns a value; GoogleTest reports the exception as
  // a failure of the running test.
  if (!face) throw std::runtime_error("the test font does not parse: " + face.error());
  return std::move(*face);
}

TEST(CleanFontName, AcceptsOneLineOfUpTo120CharactersWithoutQuotes) {
  struct Case {
    std::string name;
    std::optional<std::string> cleaned;
  };
  // The limit applies after trimming, so 120 letters and two blanks pass. A tab at the end is
  // trimmed, but one inside refuses the name. The control characters up to U+009F are refused even
  // at the end, while U+00A0, right after them, may stand inside a name.
  const std::vector<Case> cases = {
      {"  Inter \t", "Inter"},
      {"\u00a0Plex Mono\u2003", "Plex Mono"},  // Unicode white space is trimmed too
      {std::string(120, 'x'), std::string(120, 'x')},
      {std::string(121, 'x'), std::nullopt},
      {std::string(120, 'x') + "  ", std::string(120, 'x')},
      // 120 characters of two bytes each: counted as characters, not bytes
      {[] { std::string s; for (int i = 0; i < 120; ++i) s += "\u0416"; return s; }(),
       [] { std::string s; for (int i = 0; i < 120; ++i) s += "\u0416"; return s; }()},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Say \"Hi\"", std::nullopt},
      {"Rock'n", std::nullopt},
      {"Back\\slash", std::nullopt},
      {"Tab\tinside", std::nullopt},
      {"Del\x7f", std::nullopt},
      {"C1\u0085here", std::nullopt},
      {"C1 end\u009f", std::nullopt},
      {"After C1\u00a0ok", "After C1\u00a0ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_font_name(c.name), c.cleaned) << c.name;
}

TEST(FaceName, PrefersEnglishOrLanguageZeroThenAnyDecodableRecord) {
  struct Case {
    const char* what;
    std::vector<TestName> names;
    std::string expected;
  };
  // A record is given as name id, text, platform, encoding and language. English wins even when it
  // comes second. The Macintosh record also has language 0, but its text is not decoded, so the
  // choice moves on to the Ukrainian one.
  const std::vector<Case> cases = {
      {"English after Ukrainian", {{4, "Укр", 3, 1, 1058}, {4, "Eng", 3, 1, 1033}}, "Eng"},
      {"language 0 counts as English", {{4, "Other", 3, 1, 1058}, {4, "Zero", 0, 3, 0}}, "Zero"},
      {"first decodable of any language", {{4, "Mac", 1, 0, 0}, {4, "Укр", 3, 1, 1058}}, "Укр"},
      {"Macintosh text does not decode", {{4, "Mac", 1, 0, 0}}, ""},
      {"other name ids are not looked at", {{1, "Family"}}, ""},
      {"astral characters through surrogates", {{4, "\U0001F600 Face"}}, "\U0001F600 Face"},
  };
  for (const Case& c : cases) {
    TestFont font;
    font.names = c.names;
    // Id 4 is asked for, so a font with nothing but a record of id 1 gives an empty text and not
    // the family name.
    EXPECT_EQ(face_name(parsed(font), 4), c.expected) << c.what;
  }
}

TEST(CapRatio, FollowsCapitalHeightThenTheHGlyphThenTheXHeight) {
  struct Case {
    const char* what;
    std::uint16_t em;
    std::optional<TestOs2> os2;
    std::optional<std::int16_t> h_top;
    double expected;
  };
  // Builds the table for one row. A length cuts the table short, and nullopt leaves it whole.
  const auto os2 = [](std::uint16_t version, std::int16_t cap, std::int16_t x,
                      std::optional<std::size_t> length = std::nullopt) {
    TestOs2 table;
    table.version = version;
    table.cap_height = cap;
    table.x_height = x;
    table.length = length;
    return table;
  };
  // The first source that can be used wins: capital height, top of the H, x-height times 1.4, then
  // 0.7. The result is kept within 0.3 and 1. An x-height of 500 also gives 0.7, so the row with
  // 600 and its 0.84 is what tells that step from the fallback. The capital height starts at byte
  // 88 and the x-height at byte 86, so a table of 88 bytes loses the first and one of 87 bytes
  // loses both.
  const std::vector<Case> cases = {
      {"capital height 700 of 1000", 1000, os2(4, 700, 500), 650, 0.7},
      {"capital height over the em clamps to 1", 1000, os2(2, 1400, 500), 650, 1.0},
      {"capital height 200 clamps to 0.3", 1000, os2(2, 200, 500), 650, 0.3},
      {"capital height 0: the H glyph", 1000, os2(4, 0, 500), 720, 0.72},
      {"version 1 without H", 1000, os2(1, 0, 0), std::nullopt, 0.7},
      {"version 1: H glyph, capital height unread", 2048, os2(1, 0, 0), 1434, 1434.0 / 2048},
      {"version 2, no capital height, no H: x-height", 1000, os2(2, 0, 500), std::nullopt, 0.7},
      {"x-height 600 times 1.4", 1000, os2(2, 0, 600), std::nullopt, 0.84},
      {"table cut before the capital height: H", 1000, os2(4, 900, 500, 88), 650, 0.65},
      {"table cut before the capital height, no H: x-height", 1000, os2(4, 900, 550, 88),
       std::nullopt, 0.77},
      {"table cut before the x-height", 1000, os2(4, 900, 550, 87), std::nullopt, 0.7},
      {"no OS/2 table: H", 1000, std::nullopt, 680, 0.68},
      {"no OS/2 table, no H", 1000, std::nullopt, std::nullopt, 0.7},
  };
  for (const Case& c : cases) {
    TestFont font;
    font.units_per_em = c.em;
    font.os2 = c.os2;
    font.h_top = c.h_top;
    // Compared with a tolerance, because a product such as 600 times 1.4 is not exact in a double.
    EXPECT_NEAR(cap_ratio(parsed(font)), c.expected, 1e-9) << c.what;
  }
}

TEST(FaceFacts, WeightAxisPitchStyleAndWeightClass) {
  TestFont plain = named_test_font("Plain", 450);
  const ParsedFace plain_face = parsed(plain);
  EXPECT_FALSE(has_weight_axis(plain_face));
  EXPECT_FALSE(is_fixed_pitch(plain_face));
  EXPECT_EQ(face_style(plain_face), FaceStyle::Normal);
  // 450 is no full hundred, which shows that the value is passed on without rounding.
  EXPECT_EQ(weight_class(plain_face), 450);
  EXPECT_EQ(postscript_name(plain_face), "Plain-Regular");

  TestFont variable = plain;
  variable.weight_axis = true;
  variable.fixed_pitch = true;
  EXPECT_TRUE(has_weight_axis(parsed(variable)));
  EXPECT_TRUE(is_fixed_pitch(parsed(variable)));

  struct Style {
    const char* what;
    std::uint16_t version;
    std::uint16_t selection;
    std::int32_t italic_angle;
    FaceStyle expected;
  };
  // Bit 9 of the selection, 0x200, has a meaning from version 4 of the table on, so version 3 must
  // ignore it. The angle is a fixed-point number with 16 fraction bits, hence the shift; it makes
  // the face italic although the selection holds no italic bit.
  for (const Style& s : std::vector<Style>{
           {"italic bit", 4, 0x01, 0, FaceStyle::Italic},
           {"oblique bit in version 4", 4, 0x200, 0, FaceStyle::Oblique},
           {"oblique bit ignored before version 4", 3, 0x200, 0, FaceStyle::Normal},
           {"italic angle", 4, 0x40, -12 << 16, FaceStyle::Italic},
       }) {
    // Starts from the plain font each time, so no bit or angle carries over from the row before.
    TestFont font = plain;
    font.os2->version = s.version;
    font.os2->selection = s.selection;
    font.italic_angle = s.italic_angle;
    EXPECT_EQ(face_style(parsed(font)), s.expected) << s.what;
  }
  TestFont no_os2 = plain;
  // Without the table there is no weight to read, and the answer is 400 instead of the 450 given
  // above.
  no_os2.os2.reset();
  EXPECT_EQ(weight_class(parsed(no_os2)), 400);
}

TEST(ParseFace, RefusesWhatIsNoPlainTrueTypeOrOpenTypeFont) {
  const std::string sfnt = test_font_bytes(named_test_font("Wrapped"));
  // FreeType itself would open the WOFF; the parser of plain font files must not.
  auto woff = parse_face(woff_wrapped(sfnt), 0);
  ASSERT_FALSE(woff.has_value());
  EXPECT_FALSE(woff.error().empty());
  EXPECT_FALSE(parse_face("OTTO and nothing more", 0).has_value());
  // Forty bytes hold the 12-byte header and less than two 16-byte table records, so the font
  // breaks off inside its table directory.
  EXPECT_FALSE(parse_face(sfnt.substr(0, 40), 0).has_value());
  // The same bytes parse when whole, so the refusals above come from the wrapping and the cut and
  // not from the test font.
  EXPECT_TRUE(parse_face(sfnt, 0).has_value());
}

}  // namespace
}  // namespace dubdesk
