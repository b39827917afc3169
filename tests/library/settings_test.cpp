// settings.json changes one member at a time and never loses the others.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "core/json/reader.hpp"
#include "library/settings.hpp"
#include "library_fixture.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// The kept copies of corrupt settings beside the file, by content.
std::vector<std::string> corrupt_copies(const fs::path& folder) {
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // What follows the prefix is left open, so the tests depend on the content of a copy and not
    // on its full name.
    if (name.starts_with("settings.json.corrupt-")) copies.push_back(*read_text(entry.path()));
  }
  return copies;
}

TEST(SetSetting, SetsOneMemberAndKeepsTheOthersInOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
    bool kept;  // the old content was kept as a corrupt copy
  };
  // A new member goes to the end and an existing one keeps its place: with a, library and b in the
  // file, library stays second. A file whose content is not a JSON object is replaced by a fresh
  // one, but its old text must survive in a copy. An empty file is treated that way too, unlike a
  // missing one.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "{\n  \"library\": \"/lib\"\n}\n", false},
      {"other members first", R"({"updateFeed":"https://x","n":[1,{"a":null}]})",
       "{\n  \"updateFeed\": \"https://x\",\n  \"n\": [\n    1,\n    {\n      \"a\": null\n"
       "    }\n  ],\n  \"library\": \"/lib\"\n}\n",
       false},
      {"replaced in place", R"({"a":1,"library":"/old","b":2})",
       "{\n  \"a\": 1,\n  \"library\": \"/lib\",\n  \"b\": 2\n}\n", false},
      {"an array", "[1,2]", "{\n  \"library\": \"/lib\"\n}\n", true},
      {"not JSON", "{\"library\": ", "{\n  \"library\": \"/lib\"\n}\n", true},
      {"empty", "", "{\n  \"library\": \"/lib\"\n}\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "settings.json";
    if (c.before) write_text(file, *c.before);
    ASSERT_TRUE(set_setting(file, "library", "/lib"));
    EXPECT_EQ(read_text(file), c.after);
    const std::vector<std::string> expected_copies =
        c.kept ? std::vector<std::string>{*c.before} : std::vector<std::string>{};
    EXPECT_EQ(corrupt_copies(dir.path()), expected_copies);
  }
}

TEST(SetSetting, AFileThatCannotBeReadIsLeftAlone) {
  TempDir dir;
  const fs::path file = dir / "settings.json";
  // A plain blocking open of a FIFO for reading waits until a writer appears, and none does here.
  // A reader that did not allow for this would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto refused = set_setting(file, "library", "/lib");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(refused.error().params["file"], "settings.json");
  EXPECT_TRUE(fs::is_fifo(file));
  // Unreadable is not the same as corrupt: the content is unknown, so nothing is moved aside or
  // replaced.
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// Setting a member means reading the whole file, changing it and writing it back. If two such
// rounds overlapped, the later write would drop the member that the earlier one had added.
TEST(SetSetting, ConcurrentWritersKeepEachOthersMembers) {
  TempDir dir;
  const fs::path file = dir / "settings.json";
  constexpr int kEach = 20;
  std::vector<std::thread> writers;
  for (const char* prefix : {"a", "b", "c"}) {
    // prefix is captured by value because the loop variable changes while the threads run; file
    // can be captured by reference because the threads are joined before it goes out of scope.
    writers.emplace_back([&file, prefix] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(set_setting(file, prefix + std::to_string(i), i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  auto settings = json_parse(*read_text(file));
  ASSERT_TRUE(settings);
  // The keys a0 to a19, b0 to b19 and c0 to c19 are all distinct, so a single lost update would
  // leave fewer than 60 members.
  EXPECT_EQ(settings->size(), 3u * kEach);
  EXPECT_EQ((*settings)["b7"], 7);
}

TEST(SetSetting, FailuresChangeNothing) {
  TempDir dir;
  // With a regular file as its parent, settings.json cannot be reached at all. This must not pass
  // for a missing file, which would count as empty settings.
  write_text(dir / "data", "a file where the folder should be");
  auto unreachable = set_setting(dir / "data" / "settings.json", "library", "/lib");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().code, ErrorCode::FileUnreadable);

  // Text that is not UTF-8 cannot be written as JSON.
  const fs::path file = dir / "settings.json";
  write_text(file, "{\"a\": 1}");
  auto unwritable = set_setting(file, "library", std::string("/lib\xFF"));
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().code, ErrorCode::Internal);
  // The text is still on one line; a rewrite would have put the member on a line of its own, so
  // the failure came before the file was touched.
  EXPECT_EQ(read_text(file), "{\"a\": 1}");
  EXPECT_EQ(read_text(dir / "data"), "a file where the folder should be");
}

}  // namespace
}  // namespace dubdesk
