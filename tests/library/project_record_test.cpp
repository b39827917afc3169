// project.json: its exact form on disk and what its reader accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/project_record.hpp"
#include "library_fixture.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// The values are given by position and so follow the order of Project's members; a member inserted
// in the middle of that type would shift them. All optional members start empty, and the tests
// fill in what they need.
Project basic() {
  return Project{"film", "Film", std::nullopt, "audio", "2025-03-01T14:22:33Z",
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// Empty optional members are written in two ways: short, source and origin stay as null, while uid
// and credit are left out. The text is compared whole, so member order, the two-space indent and
// the final newline are part of the form.
TEST(ProjectRecord, WritesTheExactForm) {
  struct Case {
    const char* name;
    Project project;
    std::string text;
  };
  Project with_credit = basic();
  with_credit.credit = "(CC) Example Films";
  with_credit.source = "film.mp4";
  Project full = with_credit;
  full.uid = "0123456789abcdef0123";
  full.short_title = "F";
  full.origin = "/home/me/old";
  Project escaped = basic();
  escaped.title = "Say \"hi\" \\ now\nand\ttab\x01 / Тіні";
  const std::vector<Case> cases = {
      {"seven members with three nulls", basic(),
       "{\n  \"id\": \"film\",\n  \"title\": \"Film\",\n  \"short\": null,\n"
       "  \"kind\": \"audio\",\n  \"created\": \"2025-03-01T14:22:33Z\",\n"
       "  \"source\": null,\n  \"origin\": null\n}\n"},
      {"credit without uid", with_credit,
       "{\n  \"id\": \"film\",\n  \"title\": \"Film\",\n  \"short\": null,\n"
       "  \"kind\": \"audio\",\n  \"created\": \"2025-03-01T14:22:33Z\",\n"
       "  \"source\": \"film.mp4\",\n  \"origin\": null,\n"
       "  \"credit\": \"(CC) Example Films\"\n}\n"},
      {"every member", full,
       "{\n  \"id\": \"film\",\n  \"title\": \"Film\",\n  \"short\": \"F\",\n"
       "  \"kind\": \"audio\",\n  \"created\": \"2025-03-01T14:22:33Z\",\n"
       "  \"source\": \"film.mp4\",\n  \"origin\": \"/home/me/old\",\n"
       "  \"uid\": \"0123456789abcdef0123\",\n  \"credit\": \"(CC) Example Films\"\n}\n"},
      {"escapes", escaped,
       "{\n  \"id\": \"film\",\n  \"title\": \"Say \\\"hi\\\" \\\\ now\\nand\\ttab\\u0001 / "
       "Тіні\",\n  \"short\": null,\n  \"kind\": \"audio\",\n"
       "  \"created\": \"2025-03-01T14:22:33Z\",\n  \"source\": null,\n  \"origin\": null\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The "film" folder does not exist yet, so the write succeeds only if write_project_json
    // creates the parent folder itself.
    const fs::path file = dir / "film" / "project.json";
    ASSERT_TRUE(write_project_json(file, c.project));
    EXPECT_EQ(read_text(file), c.text);
    auto back = read_project(file);
    // There are two layers to test: the result says whether reading worked, and the optional
    // inside it whether there was a file at all.
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, c.project);
  }
}

TEST(ProjectRecord, ReadsRecordsAndRefusesBrokenOnes) {
  // head ends with a comma and tail has none, so a case can put further members between the two
  // and the text stays valid JSON.
  const std::string head = R"("id":"film","title":"Film",)";
  const std::string tail = R"("kind":"video","created":"2025-03-01T14:22:33Z")";
  struct Case {
    const char* name;
    std::string text;
    // The inner optional is the short title of an accepted record, which may be empty. That is why
    // accepted rows spell out std::optional<std::string>(): a bare std::nullopt would empty the
    // outer one and mean a refusal.
    std::optional<std::optional<std::string>> short_title;  // none: file.corrupt
  };
  // Strictness applies to known members: a second "id" is refused, yet the repeated "a" inside the
  // unknown "notes" passes. Names are matched with their case, so "Short" holding a number is
  // merely unknown, while "short" holding one is an error. Blanks may follow the object, but a
  // second object may not.
  const std::vector<Case> cases = {
      {"absent short", "{" + head + tail + "}", std::optional<std::string>()},
      {"null short", "{" + head + R"("short":null,)" + tail + "}",
       std::optional<std::string>()},
      {"short text", "{" + head + R"("short":"F",)" + tail + "}", std::optional<std::string>("F")},
      {"unknown members skipped whatever they hold",
       "{" + head + R"("notes":{"a":1,"a":2},"Short":5,)" + tail + "}  \n",
       std::optional<std::string>()},
      {"short a number", "{" + head + R"("short":5,)" + tail + "}", std::nullopt},
      {"id a number", R"({"id":5,"title":"Film",)" + tail + "}", std::nullopt},
      {"no kind", "{" + head + R"("created":"x"})", std::nullopt},
      {"a member twice", "{" + head + R"("id":"other",)" + tail + "}", std::nullopt},
      {"a second object", "{" + head + tail + "}{}", std::nullopt},
      {"not an object", "[]", std::nullopt},
      {"not JSON", "{" + head, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "project.json";
    write_text(file, c.text);
    auto read = read_project(file);
    if (!c.short_title) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().code, ErrorCode::FileCorrupt);
      // The error carries the bare file name, not the path inside the temporary folder.
      EXPECT_EQ(read.error().params["file"], "project.json");
      EXPECT_TRUE(read.error().params["detail"].is_string());
      continue;
    }
    ASSERT_TRUE(read && *read) << (read ? "none" : error_text(read.error()));
    EXPECT_EQ((*read)->id, "film");
    EXPECT_EQ((*read)->kind, "video");
    EXPECT_EQ((*read)->short_title, *c.short_title);
  }
}

// The record goes through Project, which has no place for "notes", so reading and writing back
// loses it. The value "c" for created is read without complaint, which shows that the reader does
// not check the form of the time.
TEST(ProjectRecord, UnknownMembersAreDroppedOnWritingBack) {
  TempDir dir;
  const fs::path file = dir / "project.json";
  write_text(file, R"({"id":"film","notes":"mine","title":"Film","kind":"audio","created":"c"})");
  auto read = read_project(file);
  ASSERT_TRUE(read && *read);
  ASSERT_TRUE(write_project_json(file, **read));
  EXPECT_EQ(read_text(file).value().find("notes"), std::string::npos);
}

TEST(ProjectRecord, MissingAndUnreadableFiles) {
  TempDir dir;
  // Neither the file nor its parent folder exists. That is not an error but a success holding no
  // record, so a caller can tell an absent project from a damaged one.
  auto missing = read_project(dir / "absent" / "project.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  // A folder in the file's place gives FileUnreadable, since its content could not be obtained;
  // FileCorrupt is kept for text that was read but not accepted.
  fs::create_directories(dir / "project.json");
  auto folder = read_project(dir / "project.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(folder.error().params["file"], "project.json");
}

}  // namespace
}  // namespace dubdesk
