// Added fonts: the name rules, the check of a file's content, adding through the file
// dialog, the listing of the fonts folder, handing a file over and removing it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "fonts/added_fonts.hpp"
#include "support/host_doubles.hpp"
#include "support/temp_folder.hpp"
#include "support/test_fonts.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using ::dubdesk::testing::folder_names;
using ::dubdesk::testing::named_test_font;
using ::dubdesk::testing::ScriptedDialogs;
using ::dubdesk::testing::TempFolder;
using ::dubdesk::testing::test_font_bytes;
using ::dubdesk::testing::TestFont;
using ::dubdesk::testing::woff_wrapped;

// Tests fonts the user adds, from the name rule to the copy in the store folder. The first tests
// call the name and content checks directly on strings, including a bare WOFF2 header built here.
// The later ones share a fixture that owns a temporary folder, a store inside it and a scripted
// file dialog, and they add, list, read and remove real files there. A picked file passes through
// the dialog, the checks and a rename before it lands in the store, so the tests look at both the
// returned result and what the folder then holds.
std::string woff2_header(std::uint32_t declared, std::size_t size) {
  std::string bytes = "wOF2";
  // The length is given because the literal starts with a zero byte and would otherwise become an
  // empty string.
  bytes += std::string("\0\1\0\0", 4);
  // The size goes in most significant byte first: 40 is written as 00 00 00 28.
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(declared >> shift);
  // The header so far is 12 bytes, so a size of 40 adds 28 zero bytes and a size of 12 adds none.
  bytes.resize(size, '\0');
  return bytes;
}

TEST(AddedFontNames, FollowTheNameRule) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The length limit counts the extension: 75 letters and ".woff" make 80 bytes and pass, 76 make
  // 81 and fail. Blanks, slashes of both kinds, a second dot and a Cyrillic letter are refused,
  // and an extension needs a stem before it.
  const std::vector<Case> cases = {
      {"Inter-1a2b3c4d.ttf", true},
      {"a.WOFF2", true},
      {"under_score-x.otf", true},
      {std::string(75, 'a') + ".woff", true},  // 80 bytes
      {std::string(76, 'a') + ".woff", false},
      {".ttf", false},
      {"ttf", false},
      {"font.txt", false},
      {"a b.ttf", false},
      {"../x.ttf", false},
      {"dir/x.ttf", false},
      {"dir\\x.ttf", false},
      {"a..ttf", false},
      {"\u0448.ttf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_added_font_name(c.name), c.valid) << c.name;
  // The extension comes back in lower case, so callers can compare it directly; a kind that is not
  // supported gives nullopt.
  EXPECT_EQ(font_extension("X.TTF"), "ttf");
  EXPECT_EQ(font_extension("x.Woff2"), "woff2");
  EXPECT_EQ(font_extension("x.ttc"), std::nullopt);
}

TEST(AddedFontNames, StoredNamesKeepLettersDigitsAndUnderscores) {
  const std::string content = "content";
  // The digits come from the content, so the same bytes get the same suffix whatever the picked
  // file was called.
  const std::string digits = sha1_hex(content).substr(0, 8);
  struct Case {
    fs::path picked;
    std::string stem;
  };
  // The blank and the hyphen drop out of "My Font-Bold". A stem with nothing left, like the
  // Cyrillic one, becomes "font", and 60 letters are cut to 48.
  const std::vector<Case> cases = {
      {"/home/u/My Font-Bold.TTF", "MyFontBold"},
      {"/x/\u0428\u0440\u0438\u0444\u0442.ttf", "font"},
      {"/x/" + std::string(60, 'q') + ".otf", std::string(48, 'q')},
      {"/x/snake_case.woff", "snake_case"},
      {"/x/.ttf", "ttf"},  // a name that begins with its only dot is all stem
      {"/x/bad\xff.ttf", "font"},  // a stem that is not valid Unicode
  };
  for (const Case& c : cases) {
    // The extension is a separate argument, so the result ends in ".ttf" even for the picked .otf
    // and .woff paths.
    const std::string stored = added_font_stored_name(c.picked, content, "ttf");
    EXPECT_EQ(stored, c.stem + "-" + digits + ".ttf") << c.picked;
    // A stored name has to pass the rule that reading and removing apply later. The longest one
    // here has 48 + 1 + 8 + 4 = 61 bytes, well under 80.
    EXPECT_TRUE(is_added_font_name(stored)) << stored;
  }
}

TEST(CheckFontFile, TakesNamesAndFactsFromTheFontOrItsFileName) {
  TestFont typographic = named_test_font("Plain Family");
  // The record with name id 16 takes precedence over the family name the helper put in.
  typographic.names.push_back({16, "Typo Family"});
  typographic.fixed_pitch = true;
  typographic.weight_axis = true;
  typographic.os2->cap_height = 680;
  auto checked = check_font_file("Typo-12345678.ttf", test_font_bytes(typographic));
  ASSERT_TRUE(checked.has_value()) << error_text(checked.error());
  // Comparing the whole text also fixes the order of the keys and the form of the ratio, 680 units
  // giving 0.68.
  EXPECT_EQ(added_font_to_value(*checked).dump(),
            R"({"id":"Typo-12345678.ttf","name":"Typo Family","mono":true,"cap":0.68,"variable":true})");

  auto plain = check_font_file("x-1.otf", test_font_bytes(named_test_font("Plain Family")));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->name, "Plain Family");

  // Quotes are not allowed in a font name, so both records drop out and the name falls back to the
  // file's stem without the hyphen and digits.
  TestFont quoted = named_test_font("Bad \"Quote\"");
  quoted.names.push_back({16, "Also \"Bad\""});
  auto from_file = check_font_file("My_Font-0badc0de.ttf", test_font_bytes(quoted));
  ASSERT_TRUE(from_file.has_value());
  EXPECT_EQ(from_file->name, "My_Font");

  // The wrapped font calls itself "Web", yet the result says "Webby": for a WOFF the name comes
  // from the file name and the cap ratio stays null.
  const std::string woff = woff_wrapped(test_font_bytes(named_test_font("Web")));
  auto web = check_font_file("Webby-00000000.woff", woff);
  ASSERT_TRUE(web.has_value());
  EXPECT_EQ(added_font_to_value(*web).dump(),
            R"({"id":"Webby-00000000.woff","name":"Webby","mono":false,"cap":null,"variable":false})");
  // Forty bytes that declare a length of 40 are enough for a WOFF2; the zeros after the header are
  // not held against it.
  EXPECT_TRUE(check_font_file("w-1.woff2", woff2_header(40, 40)).has_value());
}

TEST(CheckFontFile, RefusesWhatIsNotAFontOfItsKind) {
  const std::string woff = woff_wrapped(test_font_bytes(named_test_font("Web")));
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    // Whether the error carries a "detail" text. In the rows below the .ttf and .otf files have
    // one and the web font files do not.
    bool with_detail;
  };
  const std::vector<Case> cases = {
      {"WOFF inside .ttf", "Web-1.ttf", woff, true},
      {"WOFF2 header length differs", "w-1.woff2", woff2_header(41, 40), false},
      {"fewer than 12 bytes", "w-1.woff", "wOFF\0\0\0\0\0\0", false},
      {"WOFF signature in a .woff2", "w-1.woff2", woff, false},
      {"text in .otf", "t-1.otf", "just some text", true},
  };
  for (const Case& c : cases) {
    auto checked = check_font_file(c.name, c.bytes);
    // ASSERT ends the test here, because error() below may be read only when there is no value.
    ASSERT_FALSE(checked.has_value()) << c.what;
    EXPECT_EQ(checked.error().code, ErrorCode::FontInvalid) << c.what;
    EXPECT_EQ(checked.error().params["file"], c.name) << c.what;
    EXPECT_EQ(checked.error().params.contains("detail"), c.with_detail) << c.what;
  }
  // An extension outside the four kinds is a bad request, not an invalid font, so the code differs
  // from the rows above.
  auto wrong = check_font_file("a.ttc", "x");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(error_text(wrong.error()),
            R"(request.invalid {"detail":"a font file is ttf, otf, woff or woff2"})");
}

// Gives each test its own store and dialog. The store's folder does not exist at the start, which
// lets tests prove that a refused or cancelled call did not create it.
class AddedFonts : public ::testing::Test {
 protected:
  TempFolder temp_;
  // The path is built from temp_, so temp_ must stay declared before it: members are initialised
  // in the order of declaration.
  Store store{temp_ / "fonts"};
  ScriptedDialogs dialogs;

  // Writes the file to pick into a folder beside the store, so it does not show up when a test
  // counts the store's files.
  fs::path picked(const std::string& name, const std::string& bytes) {
    const fs::path path = temp_ / "picked" / name;
    temp_.write(path, bytes);
    return path;
  }
  // Queues the path as the dialog's answer before the call that asks for it. The result has three
  // outcomes: an error, an empty optional for a cancelled dialog, or the font.
  Result<std::optional<AddedFont>> add(const fs::path& path) {
    dialogs.answer(path);
    return add_font(store, dialogs, "Font file");
  }
  // For steps that must succeed. ASSERT cannot be used in a function that returns a value, so a
  // failure is recorded with its reason and the test goes on with an empty font.
  AddedFont added(const fs::path& path) {
    auto font = add(path);
    if (!font || !*font) {
      ADD_FAILURE() << (font ? "cancelled" : error_text(font.error()));
      return {};
    }
    return **font;
  }
  std::size_t files_in_store() { return folder_names(store.folder).size(); }
};

TEST_F(AddedFonts, CopiesTheFileUnderItsStoredName) {
  const std::string bytes = test_font_bytes(named_test_font("Card Font"));
  const AddedFont font = added(picked("Card Font.TTF", bytes));
  EXPECT_EQ(font.id, "CardFont-" + sha1_hex(bytes).substr(0, 8) + ".ttf");
  EXPECT_EQ(font.name, "Card Font");
  // The whole folder is compared, so a leftover temporary file would fail the test too.
  EXPECT_EQ(folder_names(store.folder), std::set<std::string>{font.id});
  auto content = font_file(store, font.id);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(*content, bytes);
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].title, "Font file");
  ASSERT_EQ(dialogs.requests()[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].filters[0].name, "ttf, otf, woff, woff2");

  // The same bytes under another name make a second file: the digits match, but the stem and the
  // extension come from the picked name.
  const AddedFont cyrillic = added(picked("\u0428\u0440\u0438\u0444\u0442.otf", bytes));
  EXPECT_EQ(cyrillic.id, "font-" + sha1_hex(bytes).substr(0, 8) + ".otf");
}

TEST_F(AddedFonts, CancellingWritesNothing) {
  // No answer was queued, which the scripted dialog treats as cancelling. That is a success with
  // an empty optional, not an error.
  auto none = add_font(store, dialogs, "Font file");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(fs::exists(store.folder));
}

TEST_F(AddedFonts, TheSameFileTwiceIsOneFileEvenAtTheLimit) {
  const fs::path path = picked("Twice.ttf", test_font_bytes(named_test_font("Twice")));
  const AddedFont first = added(path);
  EXPECT_EQ(added(path).id, first.id);
  EXPECT_EQ(files_in_store(), 1u);
  // Runs 63 times, which with "Twice" fills the store to its limit of 64. The names differ, so no
  // filler replaces another.
  for (int i = 1; i < 64; ++i) {
    const std::string family = "Filler " + std::to_string(i);
    added(picked("filler" + std::to_string(i) + ".ttf", test_font_bytes(named_test_font(family))));
  }
  ASSERT_EQ(list_added_fonts(store).size(), 64u);
  EXPECT_EQ(added(path).id, first.id);  // already there: nothing counted
  // A new font is the 65th and is refused; the count after it shows that nothing was written
  // first.
  auto refused = add(picked("one-more.ttf", test_font_bytes(named_test_font("One More"))));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(error_text(refused.error()), R"(font.tooMany {"n":64})");
  EXPECT_EQ(files_in_store(), 64u);
}

TEST_F(AddedFonts, InvalidFilesInTheFolderDoNotCount) {
  for (int i = 0; i < 63; ++i) {
    added(picked("f" + std::to_string(i) + ".ttf",
                 test_font_bytes(named_test_font("F " + std::to_string(i)))));
  }
  // The name is valid but the content is not, so this file must not use up a place. With 63 real
  // fonts the store still has room for one more, and the next one is over the limit.
  temp_.write(store.folder / "broken-00000000.ttf", "not a font");
  temp_.write(store.folder / "notes.txt", "hello");
  EXPECT_TRUE(add(picked("last.ttf", test_font_bytes(named_test_font("Last")))).has_value());
  EXPECT_FALSE(add(picked("over.ttf", test_font_bytes(named_test_font("Over")))).has_value());
}

TEST_F(AddedFonts, RefusesRefusedFilesAndLeavesTheFolderAsItWas) {
  const std::string woff = woff_wrapped(test_font_bytes(named_test_font("Web")));
  // The name ends in .ttf but the bytes are a WOFF, so the content check refuses it although both
  // kinds are supported.
  auto inside_ttf = add(picked("Web Font.ttf", woff));
  ASSERT_FALSE(inside_ttf.has_value());
  EXPECT_EQ(inside_ttf.error().code, ErrorCode::FontInvalid);
  EXPECT_EQ(inside_ttf.error().params["file"], "Web Font.ttf");  // the picked name, not the stored
  EXPECT_TRUE(inside_ttf.error().params.contains("detail"));

  auto not_font = add(picked("readme.txt", "text"));
  ASSERT_FALSE(not_font.has_value());
  EXPECT_EQ(error_text(not_font.error()), R"(font.invalid {"file":"readme.txt"})");

  auto bad_title = add_font(store, dialogs, "two\nlines");
  ASSERT_FALSE(bad_title.has_value());
  EXPECT_EQ(bad_title.error().code, ErrorCode::RequestInvalid);
  // Checked after all three refusals: none of them got as far as creating the folder.
  EXPECT_FALSE(fs::exists(store.folder));
}

TEST_F(AddedFonts, A32MiBFilePassesTheSizeCheckAndOneByteMoreDoesNot) {
  // Both files are sparse: the size check must refuse the larger one before reading it.
  const auto sized = [&](const std::string& name, std::uintmax_t size) {
    const fs::path path = picked(name, "wOF2");
    // Growing the file leaves zeros after the four signature bytes, so the length declared in the
    // header is 0 and cannot match.
    fs::resize_file(path, size);
    return path;
  };
  // The content is invalid on purpose: FontInvalid can only come from the content check, which
  // proves that the size check let the file through.
  auto at_limit = add(sized("limit.woff2", kAddedFontMaxBytes));
  ASSERT_FALSE(at_limit.has_value());
  EXPECT_EQ(at_limit.error().code, ErrorCode::FontInvalid);  // read and checked, not too big
  auto over = add(sized("over.woff2", kAddedFontMaxBytes + 1));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(error_text(over.error()), R"(font.tooBig {"file":"over.woff2","mb":32})");
}

TEST_F(AddedFonts, ListingSkipsFilesOverTheLimitUnread) {
  added(picked("kept.ttf", test_font_bytes(named_test_font("Kept"))));
  // A valid WOFF2 header declaring the size of the file, which is one byte over the limit.
  const auto valid_woff2 = [&](const std::string& name, std::uint32_t size) {
    const fs::path path = store.folder / name;
    // The header declares the final size before the file is grown to it, so the larger file can be
    // left out only for its size.
    temp_.write(path, woff2_header(size, 12));
    fs::resize_file(path, size);
  };
  valid_woff2("AtLimit-00000000.woff2", kAddedFontMaxBytes);
  valid_woff2("TooBig-00000000.woff2", kAddedFontMaxBytes + 1);
  std::vector<std::string> names;
  for (const AddedFont& font : list_added_fonts(store)) names.push_back(font.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AtLimit", "Kept"}));
}

TEST_F(AddedFonts, ListsByLowerCasedNameThenId) {
  // "beta" and "Beta" are equal in lower case, so the id decides and b-1 comes before b-2. The
  // files are written in the reverse of the expected order.
  temp_.write(store.folder / "b-2.ttf", test_font_bytes(named_test_font("beta")));
  temp_.write(store.folder / "b-1.ttf", test_font_bytes(named_test_font("Beta")));
  temp_.write(store.folder / "a-1.ttf", test_font_bytes(named_test_font("Alpha")));
  temp_.write(store.folder / "bad name.ttf", test_font_bytes(named_test_font("Skipped")));
  // A folder inside the store must not turn up as a font.
  fs::create_directories(store.folder / "catalogue" / "inter");
  std::vector<std::string> ids;
  for (const AddedFont& font : list_added_fonts(store)) ids.push_back(font.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a-1.ttf", "b-1.ttf", "b-2.ttf"}));
  // A store whose folder does not exist yet lists as empty instead of failing.
  EXPECT_TRUE(list_added_fonts(Store(temp_ / "missing")).empty());
}

TEST_F(AddedFonts, FontFileAndRemoveRefuseIdsOutsideTheNameRule) {
  // Lies one level above the store, exactly where the first id below would lead if it were joined
  // to the folder.
  temp_.write(temp_ / "secret.ttf", "outside");
  const std::vector<std::string> ids = {"../secret.ttf", "a/b.ttf", "a\\b.ttf", "..", "a b.ttf",
                                        std::string(77, 'a') + ".ttf", "x.exe", ""};
  for (const std::string& id : ids) {
    auto read = font_file(store, id);
    ASSERT_FALSE(read.has_value()) << id;
    // The answer is the same for each id, whether or not a file lies at that path.
    EXPECT_EQ(error_text(read.error()), R"(request.invalid {"detail":"not an added font's name"})");
    auto removed = remove_font(store, id);
    ASSERT_FALSE(removed.has_value()) << id;
    EXPECT_EQ(removed.error().code, ErrorCode::RequestInvalid);
  }
  EXPECT_TRUE(fs::exists(temp_ / "secret.ttf"));
}

TEST_F(AddedFonts, RemovingDeletesTheFileAndAMissingOneCountsAsDeleted) {
  const AddedFont font = added(picked("gone.ttf", test_font_bytes(named_test_font("Gone"))));
  EXPECT_TRUE(remove_font(store, font.id).has_value());
  EXPECT_EQ(files_in_store(), 0u);
  // Removing is repeatable, while reading the same missing file is an error that names it.
  EXPECT_TRUE(remove_font(store, font.id).has_value());
  auto missing = font_file(store, font.id);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(missing.error().params["file"], font.id);
}

}  // namespace
}  // namespace dubdesk
