// The installed families: the face choice, the grouping of faces into families, the order of
// the list and the system family, on font files the tests make; and the fontconfig scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/installed_fonts.hpp"
#include "support/temp_folder.hpp"
#include "support/test_fonts.hpp"

namespace dubdesk {
namespace {

using ::dubdesk::testing::named_test_font;
using ::dubdesk::testing::TempFolder;
using ::dubdesk::testing::test_font_bytes;
using ::dubdesk::testing::TestFont;

// pick_face gives an index into the weights. For {700, 650, 600, 550} and target 600 the distances
// are 100, 50, 0 and 50, so index 2 wins. For {300, 500} and target 400 both are 100 away, and
// index 0 stays.
TEST(PickFace, TakesTheFirstInRangeAndOnlyAStrictlyCloserOneAfterIt) {
  struct Case {
    std::vector<std::uint16_t> weights;
    // Both ends of the range count: 500 is picked with high 500, and 550 with low 550.
    std::uint16_t target, low, high;
    // Empty when no weight lies in the range, which includes an empty list.
    std::optional<std::size_t> picked;
  };
  const std::vector<Case> cases = {
      {{300, 500}, 400, 300, 500, 0},       // equal distance: the first found
      {{500, 300}, 400, 300, 500, 0},
      {{400, 700}, 400, 300, 500, 0},
      {{400, 700}, 600, 550, 800, 1},
      {{400, 600, 700}, 600, 550, 800, 1},
      {{400, 900}, 600, 550, 800, std::nullopt},
      {{200, 900}, 400, 300, 500, std::nullopt},
      {{700, 650, 600, 550}, 600, 550, 800, 2},
      {{}, 400, 300, 500, std::nullopt},
      {{800, 550}, 600, 550, 800, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_face(c.weights, c.target, c.low, c.high), c.picked)
        << ::testing::PrintToString(c.weights);
  }
}

// Writes each font into the folder and gives the faces in that order.
class FamilyScan : public ::testing::Test {
 protected:
  // The number of faces so far makes each file name unique: face0.ttf, face1.ttf and so on. The
  // order of the add calls matters wherever the first face found wins a tie.
  FontFileFace add(const TestFont& font) {
    const auto file = folder_ / ("face" + std::to_string(faces_.size()) + ".ttf");
    folder_.write(file, test_font_bytes(font));
    faces_.push_back({file, 0});
    return faces_.back();
  }
  // Loads the files anew on each call, so a test can look, add more faces and look again.
  InstalledFonts families() { return installed_families_of(load_font_database(faces_)); }
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const InstalledFamily& family : families().installed) found.push_back(family.name);
    return found;
  }
  TempFolder folder_;
  std::vector<FontFileFace> faces_;
};

// Bold aims at 600 and regular at 400. Duo's italic is exactly 600 but not upright, so the 700
// face is taken. Trio has an upright 600, which beats its 700. Heavy's 900 is past the upper end
// of 800, so it has no bold.
TEST_F(FamilyScan, ChoosesRegularAndBoldUprightFaces) {
  add(named_test_font("Duo", 400));
  add(named_test_font("Duo", 700, "Bold"));
  TestFont italic = named_test_font("Duo", 600, "SemiBold Italic");
  italic.os2->selection = 0x01;
  add(italic);
  add(named_test_font("Trio", 400));
  add(named_test_font("Trio", 600, "SemiBold"));
  add(named_test_font("Trio", 700, "Bold"));
  add(named_test_font("Heavy", 400));
  add(named_test_font("Heavy", 900, "Black"));
  add(named_test_font("Pair", 300, "Light"));
  add(named_test_font("Pair", 500, "Medium"));
  const InstalledFonts fonts = families();
  ASSERT_EQ(fonts.installed.size(), 4u);
  // Returns a family by value, so a fatal ASSERT cannot be used inside it. A missing name is
  // recorded as a failure and an empty family is given back.
  const auto family = [&](const std::string& name) {
    for (const InstalledFamily& f : fonts.installed) {
      if (f.name == name) return f;
    }
    ADD_FAILURE() << name;
    return InstalledFamily{};
  };
  EXPECT_EQ(family("Duo").regular.full, "Duo Regular");
  ASSERT_TRUE(family("Duo").bold.has_value());
  EXPECT_EQ(family("Duo").bold->weight, 700);
  EXPECT_EQ(family("Duo").bold->postscript, "Duo-Bold");
  EXPECT_EQ(family("Trio").bold->weight, 600);
  EXPECT_FALSE(family("Heavy").bold.has_value());
  EXPECT_EQ(family("Pair").regular.weight, 300);  // equal distance: the one found first
  EXPECT_FALSE(fonts.system.has_value());
}

// Each family but the last has its own reason to be left out. "Kept" shows that the list is not
// empty for some other cause.
TEST_F(FamilyScan, LeavesOutFamiliesWithoutAUsableRegularFace) {
  TestFont italic = named_test_font("Slanted", 400, "Italic");
  italic.os2->selection = 0x01;
  add(italic);
  TestFont oblique = named_test_font("Leaning", 400, "Oblique");
  oblique.os2->selection = 0x200;
  add(oblique);
  // 200 is below the regular range of 300 to 500, and the 600 face cannot stand in for a regular
  // one.
  add(named_test_font("Thin", 200, "Thin"));
  add(named_test_font("Thin", 600, "SemiBold"));
  TestFont quoted = named_test_font("Quoted", 400);
  // Replaces the whole name list, leaving a family name and a full name with a double quote in it.
  quoted.names = {{1, "Quoted"}, {4, "Quo\"ted"}};  // no PostScript name either
  add(quoted);
  add(named_test_font(".Hidden", 400));
  add(named_test_font(std::string(121, 'L'), 400));
  add(named_test_font("   ", 400));
  TestFont nameless = named_test_font("", 400);
  // With only a full name there is nothing to group the face under.
  nameless.names = {{4, "Only Full"}};
  add(nameless);
  add(named_test_font("Kept", 400));
  EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
}

// "beta" is added before "Beta" yet listed after it, so equal lower-cased names are ordered by
// their original spelling, not by when they were found. The accented name comes after "Zulu", so
// the order is not a dictionary's.
TEST_F(FamilyScan, OrdersByLowerCasedNameAndKeepsCaseVariantsApart) {
  add(named_test_font("beta", 400));
  add(named_test_font("Alpha", 400));
  add(named_test_font("Beta", 400));
  add(named_test_font("\u00c9cran", 400));
  add(named_test_font("Zulu", 400));
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta", "beta", "Zulu", "\u00c9cran"}));
}

// Name 16 wins over the "Family Light" of name 1. Of the two entries with that number, the one in
// language 1058 is passed over although it comes first.
TEST_F(FamilyScan, TakesTheTypographicFamilyAndEnglishNames) {
  TestFont font = named_test_font("Family Light", 400);
  font.names.push_back({16, "Typographic", 3, 1, 1058});
  font.names.push_back({16, "Typo English"});
  add(font);
  EXPECT_EQ(names(), std::vector<std::string>{"Typo English"});
}

TEST_F(FamilyScan, TakesTheFamilyFacts) {
  TestFont mono = named_test_font("Mono Var", 400);
  mono.fixed_pitch = true;
  mono.weight_axis = true;
  mono.os2->cap_height = 660;
  add(mono);
  const InstalledFonts fonts = families();
  ASSERT_EQ(fonts.installed.size(), 1u);
  const InstalledFamily& family = fonts.installed.front();
  EXPECT_TRUE(family.mono);
  EXPECT_TRUE(family.variable);
  EXPECT_DOUBLE_EQ(family.cap, 0.66);
  // Fixes the key order, and that a missing bold is written as null rather than left out.
  EXPECT_EQ(installed_family_to_value(family).dump(),
            R"({"name":"Mono Var","mono":true,"cap":0.66,"variable":true,)"
            R"("regular":{"weight":400,"full":"Mono Var Regular","postscript":"MonoVar-Regular"},)"
            R"("bold":null})");
}

// "DejaVu Sans" is added first and also sorts first, so "Segoe UI" can only win by its place in
// the order of preference.
TEST_F(FamilyScan, TheSystemFamilyIsTheFirstPreferredOneInstalled) {
  EXPECT_FALSE(families().system.has_value());
  add(named_test_font("DejaVu Sans", 400));
  add(named_test_font("Segoe UI", 400));
  add(named_test_font("segoe ui variable text", 400));  // the name must match exactly
  ASSERT_TRUE(families().system.has_value());
  EXPECT_EQ(families().system->name, "Segoe UI");
}

// Goes through fontconfig itself. The expected list has the .ttf and .TTF files but not the one
// ending in .Ttf.
TEST(InstalledFontFaces, ListsTheFontFilesFontconfigKnows) {
  TempFolder folder;
  folder.write(folder / "fonts/lower.ttf", test_font_bytes(named_test_font("Lower Case")));
  folder.write(folder / "fonts/UPPER.TTF", test_font_bytes(named_test_font("Upper Case")));
  folder.write(folder / "fonts/mixed.Ttf", test_font_bytes(named_test_font("Mixed Case")));
  // The configuration names only this folder and its own cache, which keeps the machine's fonts
  // out of the result.
  folder.write(folder / "fonts.conf",
               "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (folder / "fonts").string() +
                   "</dir><cachedir>" + (folder / "cache").string() + "</cachedir></fontconfig>\n");
  const char* before = std::getenv("FONTCONFIG_FILE");
  // Copied because the pointer from getenv may no longer be valid after setenv. From here on
  // `before` is only compared with null.
  const std::string kept = before != nullptr ? before : "";
  setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
  const InstalledFonts fonts = installed_families();
  // Put back before the checks, so later tests in the process see the old environment. A variable
  // that was not set is removed, since an empty value is not the same as none.
  if (before != nullptr) {
    setenv("FONTCONFIG_FILE", kept.c_str(), 1);
  } else {
    unsetenv("FONTCONFIG_FILE");
  }
  std::vector<std::string> names;
  for (const InstalledFamily& family : fonts.installed) names.push_back(family.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Lower Case", "Upper Case"}));
}

}  // namespace
}  // namespace dubdesk
