// Opening a roles package as a new project, through the command as the shell calls it.
#include <gtest/gtest.h>

#include "exchange/open_roles_package.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "roles_fixture.hpp"
#include "support/media_files.hpp"

namespace dubdesk::exchange_test {
namespace {

// Checks that opening a roles package makes a complete new project, and how that project's title
// is formed. The packages are written by Python's zipfile from a list of members, the first of
// which is the manifest; tests change that manifest before zipping. The fixture answers the file
// dialog with the package and records the events, after which the tests read the files of the
// library folder back. The last test calls the title functions directly, without a package.
std::string picture_bytes(const fs::path& folder) {
  const fs::path file = folder / "lavfi.mp4";
  testing::make_picture(test::real_ffmpeg(), file, true);
  return read_bytes(file);
}

TEST(ExchangeOpen, MakesTheProjectOfAPythonWrittenPackage) {
  LibraryFixture f;
  const std::string picture = picture_bytes(f.dir.path());
  ASSERT_FALSE(picture.empty());
  const fs::path package = f.dir / "Night Train · Anna, Boris.dubdesk";
  python_zip(package, roles_members(picture));

  const Json reply = f.open(package);
  // In the id, letters become lower case and each run of spaces, middle dot and comma becomes a
  // single hyphen.
  ASSERT_EQ(compact(reply), R"({"ok":{"id":"night-train-anna-boris","preroll":2.0}})");
  const fs::path project = f.library() / "night-train-anna-boris";
  // The project must be the only folder in the library, so no working folder may be left beside
  // it.
  EXPECT_EQ(folder_names(f.library()), (std::set<std::string>{"night-train-anna-boris"}));
  EXPECT_EQ(folder_names(project),
            (std::set<std::string>{"exchange.json", "film.json", "mix.json", "picture.mp4",
                                   "project.json", "script.json", "session.json"}));
  EXPECT_EQ(read_bytes(project / "picture.mp4"), picture);

  // The manifest's title and first role name have spaces around them. They are trimmed for the new
  // title only; the stored manifest and the summary checked below keep them.
  const std::string title = "Night Train \u00B7 Anna, Boris";
  Json project_record = parse(read_bytes(project / "project.json"));
  EXPECT_EQ(project_record["title"], title);
  EXPECT_EQ(project_record["kind"], "video");
  EXPECT_EQ(project_record["source"], "Night Train · Anna, Boris.dubdesk");
  EXPECT_EQ(parse(read_bytes(project / "script.json"))["title"], title);

  // Only the settings a roles package carries; the bed flag and the build time are the
  // new project's.
  Json film = parse(read_bytes(project / "film.json"));
  EXPECT_EQ(film["hasBed"], true);
  EXPECT_NE(film["built"], "2025-03-01T14:22:33Z");
  EXPECT_FALSE(film.contains("source"));
  EXPECT_EQ(film["rate"], parse(R"({"num": 25, "den": 1})"));

  // The package's voice chain, brought to the current recipe like every stored one.
  Json session = parse(read_bytes(project / "session.json"));
  EXPECT_EQ(session["fx"]["gate"], 12);
  EXPECT_EQ(session["fx"]["comp"], 55);
  // The voice chain is checked by two of its values and then removed, so that the rest of the
  // session can be compared whole.
  session.erase("fx");
  EXPECT_EQ(session, parse(R"({"lines": {}, "takes": {}, "preroll": 2.0})"));
  // The mix is compared as bytes, so its key order, indentation and final line feed matter as well
  // as its values.
  EXPECT_EQ(read_bytes(project / "mix.json"), pretty(parse(R"({"v": 1, "layout": "stereo",
      "bed": {"kind": "me", "db": 0.0, "mute": false,
              "duck": {"on": false, "depth": 20.0, "attack": 200.0, "hold": 150.0,
                       "release": 500.0, "band": "speech"}},
      "roles": {}, "dialogue": {"db": 0.0}, "master": {"db": 0.0}, "clips": {}})")) + "\n");
  // The manifest as decoded, written again with a final line feed.
  const std::string manifest = read_bytes(project / "exchange.json");
  EXPECT_EQ(parse(manifest), roles_manifest());
  EXPECT_EQ(manifest.back(), '\n');

  const Json copy = parse(R"({"event": "job", "to": "*",
      "payload": {"project": "", "kind": "import", "stage": "copy", "done": 0}})");
  // Exactly three events are expected, in this order: copy at 0, copy at 0.9 and finish at 1.
  std::vector<Json> expected = {copy, copy, copy};
  expected[1]["payload"]["done"] = 0.9;
  expected[2]["payload"]["stage"] = "finish";
  expected[2]["payload"]["done"] = 1;
  EXPECT_EQ(f.events(), expected);

  // The project opens with its summary; the same package opened again gets the next id.
  const Json opened =
      testing::reply_json(f.harness.invoke("open_project", Json{{"id", "night-train-anna-boris"}}));
  EXPECT_EQ(compact(opened["ok"]["exchange"]),
            R"({"source":"  Night Train ","roles":[{"id":"A","name":" Anna "},)"
            R"({"id":"B","name":"Boris","actor":"Ira"}],"preroll":2.0})");
  // The existing project is neither reused nor overwritten.
  EXPECT_EQ(compact(f.open(package)), R"({"ok":{"id":"night-train-anna-boris-2","preroll":2.0}})");
}

TEST(ExchangeOpen, CancelAnswersNullAndDoesNothing) {
  LibraryFixture f;
  // No pick stands for a dismissed dialog. The dialog must still have been shown once, but no
  // event is sent and no folder is made.
  EXPECT_EQ(compact(f.open(std::nullopt)), R"({"ok":null})");
  EXPECT_TRUE(f.events().empty());
  EXPECT_TRUE(folder_names(f.library()).empty());
  const auto requests = f.harness.dialogs.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Open roles");
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name, "Halvorne Dubdesk");
  EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"dubdesk"});
}

TEST(ExchangeOpen, ProjectsOfPackagesWithoutPictureOrBed) {
  struct Case {
    bool picture;
    bool bed;
    std::string kind, layout, bed_kind;
  };
  // A bed counts only together with a picture. The first case claims a bed without a picture and
  // the second a picture without a bed, and both end with no bed in the mix and hasBed false. The
  // picture alone decides between video in stereo and audio in mono.
  for (const Case& c : std::vector<Case>{{false, true, "audio", "mono", "none"},
                                         {true, false, "video", "stereo", "none"}}) {
    SCOPED_TRACE(c.kind + " " + c.bed_kind);
    LibraryFixture f;
    // These bytes are no video, yet the package opens: the picture is stored without having to be
    // playable.
    Members members = roles_members("not really a film");
    Json manifest = roles_manifest();
    manifest["picture"] = c.picture;
    manifest["bed"] = c.bed;
    // The manifest is the first member, so it has to be replaced there before the package is
    // zipped.
    members[0].second = pretty(manifest);
    const fs::path package = f.dir / "p.dubdesk";
    python_zip(package, members);
    const Json reply = f.open(package);
    ASSERT_TRUE(reply.contains("ok")) << compact(reply);
    const fs::path project = f.library() / reply["ok"]["id"].get<std::string>();
    EXPECT_EQ(fs::exists(project / "picture.mp4"), c.picture);
    EXPECT_EQ(parse(read_bytes(project / "project.json"))["kind"], c.kind);
    const Json mix = parse(read_bytes(project / "mix.json"));
    EXPECT_EQ(mix["layout"], c.layout);
    EXPECT_EQ(mix["bed"]["kind"], c.bed_kind);
    EXPECT_EQ(parse(read_bytes(project / "film.json"))["hasBed"], false);
  }
}

TEST(ExchangeOpen, TheNewTitleIsCutThroughTheCommand) {
  LibraryFixture f;
  Members members = roles_members("p");
  Json manifest = roles_manifest();
  manifest["picture"] = false;
  manifest["source"]["title"] = std::string(100, 'x');
  manifest["roles"][0]["name"] = std::string(30, 'a');
  manifest["roles"][1]["name"] = std::string(30, 'b');
  members[0].second = pretty(manifest);
  python_zip(f.dir / "p.dubdesk", members);
  const Json reply = f.open(f.dir / "p.dubdesk");
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  // 100 characters of title and 3 of separator leave 17 of the 120, so the first name is cut from
  // 30 to 17 and the second does not appear at all.
  const std::string expected = std::string(100, 'x') + " \u00B7 " + std::string(17, 'a');
  const fs::path project = f.library() / reply["ok"]["id"].get<std::string>();
  EXPECT_EQ(parse(read_bytes(project / "project.json"))["title"], expected);
  EXPECT_EQ(parse(read_bytes(project / "script.json"))["title"], expected);
}

TEST(ExchangeOpen, TitleIsCutAt120CharactersAndTrimmed) {
  Manifest manifest;
  manifest.source.title = " " + std::string(100, 'x') + "\t";
  // The separator brings the title to 103 characters: 17 of the names are kept.
  manifest.roles = {{"A", " Ганна ", {}, false}, {"B", std::string(30, 'b'), {}, false}};
  const std::string title = roles_project_title(manifest);
  // After the 103 characters, "Ганна, " takes 7 more and leaves 10 for the second name. The limit
  // counts characters: in UTF-8 the five Cyrillic letters are ten bytes, and counting those would
  // cut earlier.
  EXPECT_EQ(title, std::string(100, 'x') + " \u00B7 Ганна, " + std::string(10, 'b'));
  // Joining trims the names but does not shorten them; the cut belongs to the title.
  EXPECT_EQ(join_role_names(manifest.roles), "Ганна, " + std::string(30, 'b'));
  // 16 letters and Ж fill the last 17 places exactly, so nothing is cut. Ж is two bytes long, and
  // a limit counted in bytes would lose or split it.
  manifest.roles = {{"A", std::string(16, 'a') + "Ж", {}, false}};
  EXPECT_EQ(roles_project_title(manifest), std::string(100, 'x') + " \u00B7 " + std::string(16, 'a') + "Ж");
}

}  // namespace
}  // namespace dubdesk::exchange_test
