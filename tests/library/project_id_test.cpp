/*
 * Checks how project ids are judged, derived from titles and made unique within a library folder.
 * A title is first transliterated and reduced to a base id of at most 40 characters, which must
 * itself pass the id rule. That base is then compared with the entries of a library on disk, and a
 * number is appended when the name is taken. The tests follow the same path, from plain string
 * tables to real folders that are created afresh for each case and removed afterwards.
 */
#include "project/project_id.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

TEST(ProjectId, IdRuleAcceptsOnlyShortSafeNames) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The last row passes its length of 3 to std::string, because a string built from the bare
  // literal would stop at the NUL and test "a", which is a valid id.
  const std::vector<Case> cases = {
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"-", true},
      {"_", true},
      {"my-film_2", true},
      {"Film", false},
      {"a.b", false},
      {"..", false},
      {".trash", false},
      {"a b", false},
      {"a/b", false},
      {"caf\xC3\xA9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_project_id(c.id), c.valid) << '"' << c.id << '"';
  }
  EXPECT_FALSE(has_bad_id_char(""));
  EXPECT_FALSE(has_bad_id_char("abc-_09"));
  EXPECT_TRUE(has_bad_id_char("abC"));
  // Length plays no part in this check: the first 70 characters are acceptable ones, though too
  // many for an id, and it is the slash at the end that must be found.
  EXPECT_TRUE(has_bad_id_char(std::string(70, 'a') + "/"));
}

TEST(ProjectId, TitlesBecomeBaseIds) {
  struct Case {
    std::string title;
    std::string id;
  };
  // Runs of other characters collapse into one hyphen and the ends are trimmed before the cut to
  // 40. So 39 letters plus " b" become 41 characters, "a...a-b", and the cut drops the b but
  // leaves the hyphen. In the row with \xFF the literal is split because the b would otherwise be
  // read as another hex digit.
  const std::vector<Case> cases = {
      // Ukrainian transliteration
      {"Тіні забутих предків", "tini-zabutykh-predkiv"},
      {"Щастя", "shchastia"},
      {"Євген", "ievhen"},
      {"Їжак", "izhak"},
      {"Ґанок", "ganok"},
      {"абвгґдеєжзиіїй", "abvhgdeiezhzyiii"},
      {"клмнопрстуфхцчшщьюя", "klmnoprstufkhtschshshchiuia"},
      {"АБВГҐДЕЄЖЗИІЇЙ", "abvhgdeiezhzyiii"},
      {"КЛМНОПРСТУФХЦЧШЩЬЮЯ", "klmnoprstufkhtschshshchiuia"},
      // apostrophes and the soft sign vanish instead of becoming hyphens
      {"Мар'яна", "mariana"},
      {"Марʼяна", "mariana"},
      {"Мар’яна", "mariana"},
      {"Don't Stop", "dont-stop"},
      {"Фільм", "film"},
      // letters outside the table
      {"Съёмка", "s-mka"},
      {"Café", "caf"},
      {"\xE2\x84\xAAm", "m"},  // KELVIN SIGN: its small form is ASCII, but it stays itself
      // Latin, digits, punctuation and blanks
      {"Hello, World 2", "hello-world-2"},
      {"  --Film__Night!!  ", "film-night"},
      {"Фільм №5 (2024)", "film-5-2024"},
      {"a\xFF" "b", "a-b"},
      // nothing left
      {"", "project"},
      {"!?.,;", "project"},
      {"ь", "project"},
      {"ЬЬ ’", "project"},
      // the cut comes after the trim and can leave a trailing hyphen
      {std::string(39, 'a') + " b", std::string(39, 'a') + "-"},
      {"-" + std::string(45, 'x') + "-", std::string(40, 'x')},
      {std::string(40, 'x') + "-y", std::string(40, 'x')},
  };
  for (const auto& c : cases) {
    const std::string id = project_id_base(c.title);
    EXPECT_EQ(id, c.id) << c.title;
    // The base is used as an id unchanged when its name is free, so even a base with a trailing
    // hyphen has to satisfy the id rule.
    EXPECT_TRUE(is_project_id(id)) << c.title;
  }
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp creates the folder and overwrites the six X in place, so it needs a writable buffer;
    // path_ is taken from that buffer afterwards.
    std::string pattern = (fs::temp_directory_path() / "dubdesk-id-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    // With an error_code a failed removal is not thrown; an exception leaving a destructor would
    // end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Numbering starts at 2 and takes the lowest free value: with "film" and "film-3" present the
// answer is "film-2". When the base itself is free, existing numbered names do not matter.
TEST(ProjectId, TakenNamesGetTheNextFreeNumber) {
  enum class Kind { Folder, File, DanglingLink };
  struct Entry {
    std::string name;
    Kind kind;
  };
  struct Case {
    std::string name;
    std::vector<Entry> entries;
    std::string title;
    std::string id;
  };
  // A title of 45 letters is cut to these 40, which are taken; the suffix is added after the cut,
  // giving 42 characters, still within the limit of 64.
  const std::string forty(40, 'a');
  const std::vector<Case> cases = {
      {"empty library", {}, "Film", "film"},
      {"base and -2 taken", {{"film", Kind::Folder}, {"film-2", Kind::Folder}}, "Film", "film-3"},
      {"a file takes the name", {{"film", Kind::File}}, "Film", "film-2"},
      {"a dangling link takes the name", {{"film", Kind::DanglingLink}}, "Film", "film-2"},
      {"only -2 taken", {{"film-2", Kind::Folder}}, "Film", "film"},
      {"gap in the numbers", {{"film", Kind::Folder}, {"film-3", Kind::Folder}}, "Film", "film-2"},
      {"other names do not count", {{"films", Kind::Folder}, {".import-1-x", Kind::Folder}},
       "Film", "film"},
      {"the suffix is not cut", {{forty, Kind::Folder}}, std::string(45, 'a'), forty + "-2"},
      {"fallback name", {{"project", Kind::Folder}}, "!!!", "project-2"},
  };
  for (const auto& c : cases) {
    TempFolder library;
    for (const auto& entry : c.entries) {
      const fs::path path = library.path() / entry.name;
      switch (entry.kind) {
        case Kind::Folder: fs::create_directory(path); break;
        case Kind::File: std::ofstream(path).put('x'); break;
        // The link's target does not exist, so a check that follows links would call the name free
        // although a folder could not be created there.
        case Kind::DanglingLink: fs::create_symlink(library.path() / "nowhere", path); break;
      }
    }
    EXPECT_EQ(new_project_id(c.title, library.path()), c.id) << c.name;
  }
}

TEST(ProjectId, WithoutALibraryTheNameIsUnchecked) {
  TempFolder library;
  fs::create_directory(library.path() / "film");
  // A "film" folder does exist on disk, but without a library path it is not looked at and the
  // base comes back as it is.
  EXPECT_EQ(new_project_id("Film", std::nullopt), "film");
  // A library folder that cannot be listed has no entries that could be examined.
  EXPECT_EQ(new_project_id("Film", library.path() / "missing"), "film");
  EXPECT_TRUE(library_entry_exists(library.path(), "film"));
  EXPECT_FALSE(library_entry_exists(library.path(), "film-2"));
}

}  // namespace
}  // namespace dubdesk
