// The built-in catalogue, its rules, the files of a family, the download address guard and
// the downloaded state on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fonts/catalogue.hpp"
#include "support/temp_folder.hpp"
#include "support/test_fonts.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using ::dubdesk::testing::named_test_font;
using ::dubdesk::testing::TempFolder;
using ::dubdesk::testing::test_font_bytes;

// Tests the built-in font catalogue and what is kept of it on disk. The first tests need no files:
// they check the rows, the parser's rules, the choice of weights and the form of a download
// address. The later ones write files into a temporary store and ask whether a family counts as
// downloaded, which of its files may be read and how it is forgotten. The chosen weights tie these
// together, because they decide which file names belong to a family. The helper here looks a row
// up by id and expects that id to exist.
const Entry& row_of(const std::string& id) {
  auto row = catalogue_family(id);
  EXPECT_TRUE(row.has_value()) << id;
  return **row;
}

TEST(FontCatalogue, Holds111FamiliesInIdOrder) {
  const std::vector<Entry>& rows = font_catalogue();
  ASSERT_EQ(rows.size(), 111u);
  // Counts the families by the weights that would be downloaded; 23 + 71 + 17 gives the 111 rows.
  std::map<std::vector<std::uint16_t>, int> downloaded;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Strictly less, so this also rules out two rows with the same id.
    if (i > 0) EXPECT_LT(rows[i - 1].id, rows[i].id);
    EXPECT_EQ(rows[i].mono, rows[i].category == "mono") << rows[i].id;
    ++downloaded[catalogue_weights(rows[i].weights)];
  }
  EXPECT_EQ(downloaded, (std::map<std::vector<std::uint16_t>, int>{
                            {{400}, 23}, {{400, 600}, 71}, {{400, 700}, 17}}));
  // The text itself is compared as well as the parsed rows, so its spacing, key order and one row
  // per line are fixed too.
  const std::string_view text = catalogue_text();
  EXPECT_TRUE(text.starts_with(
      "[\n  {\"id\": \"alegreya\", \"name\": \"Alegreya\", \"category\": \"serif\", \"weights\": "
      "[400, 500, 600, 700, 800], \"mono\": false, \"licence\": \"OFL-1.1\"},\n"));
  // The line breaks at both ends of the pattern make sure a whole row is matched, not part of one.
  EXPECT_NE(text.find("\n  {\"id\": \"pt-mono\", \"name\": \"PT Mono\", \"category\": \"mono\", "
                      "\"weights\": [400], \"mono\": true, \"licence\": \"OFL-1.1\"},\n"),
            std::string_view::npos);
  EXPECT_NE(text.find("\n  {\"id\": \"roboto-slab\", \"name\": \"Roboto Slab\", \"category\": "
                      "\"serif\", \"weights\": [300, 400, 500, 600, 700, 800], \"mono\": false, "
                      "\"licence\": \"Apache-2.0\"},\n"),
            std::string_view::npos);
  EXPECT_EQ(row_of("ubuntu-sans-mono").licence, "UFL-1.0");
  EXPECT_EQ(row_of("exo-2").name, "Exo 2");
  EXPECT_EQ(row_of("jetbrains-mono").name, "JetBrains Mono");
}

TEST(FontCatalogue, ARowBreakingARuleEmptiesTheCatalogue) {
  const std::string good =
      R"({"id": "a-b", "name": "A B", "category": "sans", "weights": [400, 700], "mono": false, "licence": "OFL-1.1"})";
  // The unchanged row has to parse, otherwise the empty results below would prove nothing.
  ASSERT_EQ(parse_catalogue("[" + good + "]").size(), 1u);
  // Builds a catalogue of the good row followed by a copy with one piece replaced. The piece must
  // occur in the row, because replace throws when find returns npos.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string row = good;
    row.replace(row.find(from), from.size(), to);
    return "[" + good + ",\n" + row + "]";
  };
  const std::vector<std::string> broken = {
      "[" + good + ", " + good + "]",                  // the same id twice
      with("\"a-b\"", "\"-ab\""),                      // id starts with "-"
      with("\"a-b\"", "\"A-b\""),                      // upper case in the id
      with("\"A B\"", "\" A B\""),                     // a name that cleaning would change
      with("\"sans\"", "\"script\""),                  // unknown category
      with("[400, 700]", "[700, 400]"),                // weights not increasing
      with("[400, 700]", "[450, 700]"),                // not a multiple of 100
      with("[400, 700]", "[600, 700]"),                // none within 300..500
      with("\"OFL-1.1\"", "\"OFL 1.1\""),              // a blank in the licence
      with(", \"mono\": false", ""),                   // a key missing
      with("\"mono\": false", "\"mono\": false, \"x\": 1"),  // a key too many
      "[" + good + ",]",                               // no JSON
  };
  // The result is empty even though the first row is good: a catalogue is taken whole or not at
  // all.
  for (const std::string& text : broken) EXPECT_TRUE(parse_catalogue(text).empty()) << text;
  // Looking a family up in the emptied catalogue gives the same error as an unknown id.
  auto none = catalogue_family(parse_catalogue(broken[0]), "a-b");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(error_text(none.error()),
            R"(request.invalid {"detail":"not a family of the font library"})");
}

TEST(CatalogueWeights, TakesTheRegularAndBoldClosestToTheirTargets) {
  struct Case {
    std::vector<std::uint16_t> weights, chosen;
  };
  // The regular is the weight nearest 400 within 300 to 500, and a tie goes to the heavier one:
  // {300, 500} gives 500. The bold is the one nearest 600, but 500 does not count as bold: {400,
  // 500, 700} gives 700. A family without a bold gets one weight, and {100, 200} gets none.
  const std::vector<Case> cases = {
      {{300, 400, 500, 700}, {400, 700}}, {{300, 500}, {500}},
      {{500, 800}, {500, 800}},           {{400}, {400}},
      {{300, 400, 500, 600, 700, 800}, {400, 600}},
      {{400, 500, 700}, {400, 700}},      {{100, 200}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalogue_weights(c.weights), c.chosen) << ::testing::PrintToString(c.weights);
  }
  // Two weights times two subsets make four files, grouped by weight with latin first. The first
  // of them matters later, as it is the one that gets parsed.
  std::vector<std::string> files;
  for (const DownloadedFace& face : family_files(row_of("inter"))) files.push_back(face.file);
  EXPECT_EQ(files, (std::vector<std::string>{"latin-400.ttf", "cyrillic-400.ttf", "latin-600.ttf",
                                             "cyrillic-600.ttf"}));
}

TEST(FontCdnUrl, GoesOnlyToTheBaseAddressInTheDownloadForm) {
  const std::string base = "https://cdn.example.net/fontsource/fonts/";
  struct Case {
    std::string url;
    bool allowed;
  };
  // The weight must be a full hundred from 100 to 900, so 000, 450 and 1000 fail. The base is
  // compared letter by letter: a host in other case or plain http is refused, although a host name
  // does not depend on case.
  const std::vector<Case> cases = {
      {base + "inter@latest/latin-400-normal.ttf", true},
      {base + "pt-mono@latest/cyrillic-900-normal.ttf", true},
      {base + "inter@latest/latin-1000-normal.ttf", false},
      {base + "inter@latest/latin-450-normal.ttf", false},
      {base + "inter@latest/latin-000-normal.ttf", false},
      {base + "inter@latest/greek-400-normal.ttf", false},
      {base + "Inter@latest/latin-400-normal.ttf", false},
      {base + "inter@latest/latin-400-italic.ttf", false},
      {base + "inter@1.0/latin-400-normal.ttf", false},
      {base + "../x@latest/latin-400-normal.ttf", false},
      {"https://cdn.example.nET/fontsource/fonts/inter@latest/latin-400-normal.ttf", false},
      {"http://cdn.example.net/fontsource/fonts/inter@latest/latin-400-normal.ttf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_font_cdn_url(base, c.url), c.allowed) << c.url;
}

// Gives each test an empty store, so a family counts as not downloaded until the test puts its
// files there.
class DownloadedState : public ::testing::Test {
 protected:
  TempFolder temp_;
  Store store{temp_ / "fonts"};
  // Asks catalogue_folder for the place, so the tests do not depend on how the store lays out its
  // folders.
  void put(const std::string& id, const std::string& file, const std::string& bytes) {
    temp_.write(catalogue_folder(store, id) / file, bytes);
  }
};

TEST_F(DownloadedState, AFamilyIsDownloadedWhenEveryFileIsThereAndTheFirstParses) {
  const Entry& inter = row_of("inter");
  EXPECT_FALSE(downloaded_family(store, inter).has_value());
  auto font = named_test_font("Inter");
  // Shows up below as the ratio 0.727, which proves that the value was read from the file on disk.
  font.os2->cap_height = 727;
  put("inter", "latin-400.ttf", test_font_bytes(font));
  // Empty files are enough for the other three, since their presence is checked but not their
  // content.
  put("inter", "cyrillic-400.ttf", "");
  put("inter", "latin-600.ttf", "");
  EXPECT_FALSE(downloaded_family(store, inter).has_value());  // a partial folder
  put("inter", "cyrillic-600.ttf", "");
  auto family = downloaded_family(store, inter);
  ASSERT_TRUE(family.has_value());
  EXPECT_EQ(downloaded_family_to_value(*family).dump(),
            R"({"cap":0.727,"faces":[{"weight":400,"subset":"latin","file":"latin-400.ttf"},)"
            R"({"weight":400,"subset":"cyrillic","file":"cyrillic-400.ttf"},)"
            R"({"weight":600,"subset":"latin","file":"latin-600.ttf"},)"
            R"({"weight":600,"subset":"cyrillic","file":"cyrillic-600.ttf"}]})");
  // All four files are still there, but the first no longer parses, so the family stops counting
  // as downloaded.
  put("inter", "latin-400.ttf", "no font");
  EXPECT_FALSE(downloaded_family(store, inter).has_value());
  // The row lists all six weights on offer, not just the two that are downloaded; null marks a
  // family that is not on disk.
  EXPECT_EQ(catalogue_family_to_value(inter, std::nullopt).dump(),
            R"({"id":"inter","name":"Inter","category":"sans","weights":[300,400,500,600,700,800],)"
            R"("mono":false,"licence":"OFL-1.1","downloaded":null})");
}

TEST_F(DownloadedState, CatalogueFileHandsOverOnlyTheFamilysOwnFiles) {
  put("inter", "latin-400.ttf", "bytes");
  // This file exists, but 700 is not a weight chosen for inter, so it must be refused by the
  // family's list and not by a look at the disk.
  put("inter", "latin-700.ttf", "lies here");
  auto read = catalogue_file(store, "inter", "latin-400.ttf");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "bytes");
  // The second name leads back to a file that may be read, yet it is refused because names are
  // compared as they stand.
  for (const char* file : {"latin-700.ttf", "../inter/latin-400.ttf", "latin-400.woff2"}) {
    auto refused = catalogue_file(store, "inter", file);
    ASSERT_FALSE(refused.has_value()) << file;
    EXPECT_EQ(error_text(refused.error()),
              R"(request.invalid {"detail":"not a file of this library family"})");
  }
  // A proper file of the family that is not on disk gets another code, so a caller can tell it
  // from a bad request.
  auto missing = catalogue_file(store, "inter", "cyrillic-600.ttf");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(missing.error().params["file"], "cyrillic-600.ttf");
  // The family id is checked as well as the file name, with its own detail text.
  auto outside = catalogue_file(store, "../fonts", "latin-400.ttf");
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().params["detail"], "not a family of the font library");
}

TEST_F(DownloadedState, ForgetFontRemovesTheFamilyFolder) {
  put("pt-mono", "latin-400.ttf", "x");
  EXPECT_TRUE(forget_font(store, "pt-mono").has_value());
  EXPECT_FALSE(fs::exists(catalogue_folder(store, "pt-mono")));
  EXPECT_TRUE(forget_font(store, "pt-mono").has_value());  // never downloaded: null
  // An id outside the catalogue is an error, unlike a known family that has no folder.
  auto unknown = forget_font(store, "not-there");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().params["detail"], "not a family of the font library");
}

}  // namespace
}  // namespace dubdesk
