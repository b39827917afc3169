// The library view's snapshot: the library's state and one card per project.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/json/reader.hpp"
#include "library/snapshot.hpp"
#include "library_fixture.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// An ASSERT returns from the function it stands in, so a failure here marks the test as failed but
// does not stop the calling test.
void set_mtime(const fs::path& path, std::int64_t seconds) {
  // The first entry is the access time and the second the modification time; both get the same
  // whole second.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class Snapshot : public ::testing::Test {
 protected:
  // The project ids of the snapshot in their order.
  static std::vector<std::string> ids(const Json& snapshot) {
    std::vector<std::string> out;
    for (const Json& card : snapshot["projects"]) out.push_back(card["id"].get<std::string>());
    return out;
  }

  // dir has to be declared first, because home and library are built from it, and it is destroyed
  // last. Neither the home folder nor the library is created on disk here; a test makes what it
  // needs.
  TempDir dir;
  ScopedHome home{dir / "home"};
  fs::path library = dir / "library";
};

TEST_F(Snapshot, WithoutALibraryTheDefaultFolderIsSuggested) {
  const auto studio = make_studio(dir, std::nullopt);
  // Without a library the object holds path and suggested; with one it holds path and problem
  // instead. A null ffmpeg means that there is nothing to report about the tool.
  const Json expected = {
      {"library", {{"path", nullptr}, {"suggested", (dir / "home" / "Halvorne Dubdesk").string()}}},
      {"projects", Json::array()},
      {"ffmpeg", nullptr}};
  EXPECT_EQ(build_library_snapshot(*studio), expected);
  // Suggesting a folder must not create it, nor the home folder above it.
  EXPECT_FALSE(fs::exists(dir / "home"));

  // Without a home folder the suggestion is empty; a missing tool is reported.
  ScopedHome no_home(std::nullopt);
  // This Studio is built by hand so that its ffmpeg path can be an error. The snapshot passes that
  // error on as an object with its code and params.
  const auto missing_tool = std::make_shared<Studio>(
      dir / "settings.json", dir.path(),
      Result<fs::path>(Unexpected(
          error_new(ErrorCode::FfmpegMissing).with_string("path", "/opt/dubdesk/ffmpeg"))),
      std::nullopt);
  EXPECT_EQ(build_library_snapshot(*missing_tool),
            parse(R"({"library":{"path":null,"suggested":""},"projects":[],
                      "ffmpeg":{"code":"ffmpeg.missing","params":{"path":"/opt/dubdesk/ffmpeg"}}})"));

  // A home folder whose name is no text cannot be offered: the suggestion is empty, and the
  // snapshot can still be sent.
  ScopedHome no_text(dir / "h\xff\xfeme");
  const Json snapshot = build_library_snapshot(*studio);
  EXPECT_EQ(snapshot["library"], parse(R"({"path":null,"suggested":""})"));
  // A JSON value can hold bytes that are not UTF-8 without complaint; it is dump() that throws on
  // them, so the snapshot is also serialised here.
  EXPECT_NO_THROW(static_cast<void>(snapshot.dump()));

  const auto poisoned = make_studio(dir, library);
  poison(poisoned->library);
  // The snapshot has to come back even when the library's lock is poisoned, and then shows no
  // path.
  EXPECT_EQ(build_library_snapshot(*poisoned)["library"]["path"], nullptr);
}

TEST_F(Snapshot, TheLibrarysProblemIsProbedWithoutCreatingIt) {
  const auto studio = make_studio(dir, library);
  fs::create_directories(library);
  EXPECT_EQ(build_library_snapshot(*studio),
            (Json{{"library", {{"path", library.string()}, {"problem", nullptr}}},
                  {"projects", Json::array()},
                  {"ffmpeg", nullptr}}));
  // Testing whether the library can be written to must leave nothing behind in it.
  EXPECT_TRUE(fs::is_empty(library));

  // A removed library is reported, not made again behind the user's back.
  fs::remove_all(library);
  const Json snapshot = build_library_snapshot(*studio);
  // A missing folder is reported under the same code as one that cannot be written to; the
  // system's own message in detail tells them apart.
  EXPECT_EQ(snapshot["library"]["problem"],
            parse(R"({"code":"library.unwritable","params":{"detail":"No such file or directory"}})"));
  EXPECT_EQ(snapshot["projects"], Json::array());
  EXPECT_FALSE(fs::exists(library));
}

TEST_F(Snapshot, OnlyFoldersNamedLikeIdsWithAValidRecordAreListed) {
  make_project(library, "film");
  // These folders get valid records from make_project, so their names alone rule them out. The
  // last one has 65 characters, one too many, while the 64 letters used further down are listed.
  for (const std::string& name : {std::string(".trash"), std::string(".import-1-20250102T030405Z"),
                                  std::string("Film"), std::string("my film"),
                                  std::string(65, 'a')}) {
    make_project(library, name);
  }
  // From here on the names are valid ids, but there is no record, a broken one, one without the
  // required kind, or a plain file instead of a folder.
  fs::create_directories(library / "empty");
  write_text(library / "broken" / "project.json", "{\"id\":");
  write_text(library / "no-kind" / "project.json", R"({"id":"no-kind","title":"T","created":"c"})");
  write_text(library / "notes", "a file with an id's name");
  make_project(library, std::string(64, 'b'));
  const Json snapshot = build_library_snapshot(*make_studio(dir, library));
  std::vector<std::string> listed = ids(snapshot);
  // Cards come by modification time and then in the folder's own order, neither of which is fixed
  // here, so the ids are sorted before they are compared.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{std::string(64, 'b'), "film"}));
}

TEST_F(Snapshot, ACardIsListedUnderItsFoldersName) {
  // A copied folder keeps the id of its original inside; the card must act on the copy.
  write_text(library / "film-copy" / "project.json", project_json("film", "Copy"));
  const Json snapshot = build_library_snapshot(*make_studio(dir, library));
  ASSERT_EQ(snapshot["projects"].size(), 1u);
  EXPECT_EQ(snapshot["projects"][0]["id"], "film-copy");
  EXPECT_EQ(snapshot["projects"][0]["title"], "Copy");
}

TEST_F(Snapshot, CardsCarryTheProjectsDocuments) {
  const fs::path folder = library / "film";
  write_text(folder / "project.json",
             R"({"id":"film","title":"Тіні","short":"Т","kind":"video","created":"2025-03-01T14:22:33Z",
                 "source":"film.mp4","origin":null,"credit":"(CC) Example Films"})");
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += (i ? "," : "") + ("{\"id\":\"l" + std::to_string(i) + "\"}");
  write_text(folder / "script.json", "{\"lines\":[" + lines + "]}");
  // Three lines count as done: l0, l3 and l9, whose star is a text. The null of l4, the number of
  // l5 and l6, which is not an object, do not count, nor does "gone", which the script does not
  // list.
  write_text(folder / "session.json",
             R"({"lines":{"l0":{"star":"l0-t1.wav"},"l3":{"star":"l3-t2.wav"},
                 "l9":{"star":"l9-t1.wav","status":"approved"},"l4":{"star":null},
                 "l5":{"star":3},"l6":"l6-t1.wav","gone":{"star":"x.wav"}}})");
  // 120 frames at 24 per second give the 5.0 seconds on the card.
  write_text(folder / "film.json", R"({"frames":120,"fps":24,"aspect":"portrait"})");
  write_text(folder / "picture.mp4", "");
  // The times are set after the last write, since writing would renew them. The two values differ
  // so that the card shows which file its time came from.
  set_mtime(folder / "session.json", 1740838953);
  set_mtime(folder / "project.json", 1000);
  const Json expected = parse(R"({"id":"film","title":"Тіні","short":"Т","kind":"video",
      "created":"2025-03-01T14:22:33Z","credit":"(CC) Example Films","aspect":"portrait",
      "seconds":5.0,"lines":10,"done":3,"picture":true,"touched":1740838953})");
  const Json snapshot = build_library_snapshot(*make_studio(dir, library));
  ASSERT_EQ(snapshot["projects"].size(), 1u);
  // As values 5 and 5.0 would be equal; comparing the dumped text also fixes the form in which the
  // number is sent.
  EXPECT_EQ(snapshot["projects"][0].dump(), expected.dump());
}

TEST_F(Snapshot, DocumentsThatCannotBeUsedCountAsEmpty) {
  struct Case {
    const char* name;
    std::optional<std::string> film, script, session;  // none: no file
    Json seconds, aspect, lines, done;
  };
  // Unusable documents still leave a card, with null or 0 in the fields they would have filled. An
  // fps of 0 gives null seconds and no division. The fractional case expects exactly the double
  // 3000 / 29.97, and aspect is passed on whatever its type. In the last case the three entries
  // count as three lines although none has a text as its id.
  const std::vector<Case> cases = {
      {"no documents", std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr, 0, 0},
      {"fps 0", R"({"frames":120,"fps":0})", std::nullopt, std::nullopt, nullptr, nullptr, 0, 0},
      {"fps a text", R"({"frames":120,"fps":"24"})", std::nullopt, std::nullopt, nullptr,
       nullptr, 0, 0},
      {"fractional fps", R"({"frames":3000,"fps":29.97,"aspect":{"w":16}})", std::nullopt,
       std::nullopt, 3000 / 29.97, parse(R"({"w":16})"), 0, 0},
      {"broken documents", "{", "[1]", "{\"lines\":", nullptr, nullptr, 0, 0},
      {"lines not a list", std::nullopt, R"({"lines":{"a":1}})", std::nullopt, nullptr, nullptr,
       0, 0},
      {"lines without ids", std::nullopt, R"({"lines":[1,{"id":5},{}]})",
       R"({"lines":{"":{"star":"a.wav"}}})", nullptr, nullptr, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's library, so documents left by the previous case would
    // otherwise be read again.
    fs::remove_all(library);
    const fs::path folder = make_project(library, "film");
    if (c.film) write_text(folder / "film.json", *c.film);
    if (c.script) write_text(folder / "script.json", *c.script);
    if (c.session) write_text(folder / "session.json", *c.session);
    set_mtime(folder / "project.json", 86400);
    // One day and two days after the epoch tell the two files apart. In the broken case the
    // session cannot be parsed, yet its time still counts.
    if (c.session) set_mtime(folder / "session.json", 172800);
    const Json card = build_library_snapshot(*make_studio(dir, library))["projects"][0];
    EXPECT_EQ(card["seconds"], c.seconds);
    EXPECT_EQ(card["aspect"], c.aspect);
    EXPECT_EQ(card["lines"], c.lines);
    EXPECT_EQ(card["done"], c.done);
    EXPECT_EQ(card["short"], nullptr);
    EXPECT_EQ(card["credit"], nullptr);
    EXPECT_EQ(card["picture"], false);
    // The session's time when it exists, else the record's.
    EXPECT_EQ(card["touched"], c.session ? 172800 : 86400);
  }
}

// The expected order is new at 900, the three ties at 500, old at 100, and then the two entries
// without a time. Those two keep the listing order as well: -50 and -86400 are not compared with
// each other.
TEST_F(Snapshot, MostRecentFirstTiesInListingOrderUntimedLast) {
  struct Entry {
    std::string id;
    std::int64_t touched;  // below 0: before 1970, which has no time
  };
  const std::vector<Entry> entries = {
      {"old", 100},   {"tie-a", 500}, {"new", 900},      {"tie-b", 500},
      {"early", -50}, {"tie-c", 500}, {"never", -86400},
  };
  for (const auto& entry : entries) {
    set_mtime(make_project(library, entry.id) / "project.json", entry.touched);
  }
  // The folder's own listing order decides among equal times.
  std::vector<std::string> listing;
  // The order of a directory listing is unspecified, so it is read at run time instead of written
  // into the test. This relies on the unchanged folder being listed in the same order again when
  // the snapshot is built.
  for (const auto& item : fs::directory_iterator(library)) {
    listing.push_back(item.path().filename().string());
  }
  std::vector<std::string> ties, untimed;
  for (const std::string& name : listing) {
    if (name.starts_with("tie-")) ties.push_back(name);
    if (name == "early" || name == "never") untimed.push_back(name);
  }
  std::vector<std::string> expected = {"new"};
  expected.insert(expected.end(), ties.begin(), ties.end());
  expected.push_back("old");
  expected.insert(expected.end(), untimed.begin(), untimed.end());

  const Json snapshot = build_library_snapshot(*make_studio(dir, library));
  EXPECT_EQ(ids(snapshot), expected);
  for (const Json& card : snapshot["projects"]) {
    // A time before 1970 must appear as null and not as a negative number.
    if (card["id"] == "early" || card["id"] == "never") EXPECT_EQ(card["touched"], nullptr);
  }
}

}  // namespace
}  // namespace dubdesk
