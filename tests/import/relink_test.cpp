// Relinking a project's moved film: the sameness check, and the command through the
// dispatcher with a scripted dialog and real films.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "import/commands.hpp"
#include "import/relink_original.hpp"
#include "picture/films.hpp"
#include "subtitles/project_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::reply_json;

// A failed read and an absent document are both recorded as test failures. The null document
// returned then lets the caller's comparison fail normally instead of dereferencing an empty
// value.
Json read_doc(const fs::path& file) {
  auto value = read_json_file(file);
  EXPECT_TRUE(value && *value);
  return value && *value ? **value : Json();
}

// The stored length is frames divided by fps, here 2400 / 24 = 100 s, and the probed length may
// differ from it by about two seconds: 101.9 passes and 102.1 does not. Width and height have to
// match exactly.
TEST(Relink, ChecksTheFilmIsTheSame) {
  const Json film = Json::parse(R"({"fps": 24, "frames": 2400, "width": 1920, "height": 1080})");
  const auto probe = [](std::uint32_t w, std::uint32_t h, double seconds) {
    Probe p;
    p.width = w;
    p.height = h;
    p.duration = seconds;
    return p;
  };
  struct Case {
    std::string name;
    Probe probe;
    Json film;
    std::optional<std::string> params;  // none: the same film
  };
  // The error repeats the stored values as they are: a width of 1920.0 is not accepted as the
  // integer 1920 and is shown with its decimal, and absent sizes are shown as null. Without fps
  // the divisor is 1, so 2400 frames count as 2400 s. Without frames the wanted length is 0. The
  // probed 102.1 is reported as the whole number 102.
  const std::vector<Case> cases = {
      {"within two seconds", probe(1920, 1080, 101.9), film, std::nullopt},
      {"too long", probe(1920, 1080, 102.1), film,
       R"({"width":1920,"height":1080,"seconds":102,"wantWidth":1920,"wantHeight":1080,"wantSeconds":100})"},
      {"another size", probe(1280, 720, 100.0), film,
       R"({"width":1280,"height":720,"seconds":100,"wantWidth":1920,"wantHeight":1080,"wantSeconds":100})"},
      {"a width stored as a float", probe(1920, 1080, 100.0),
       Json::parse(R"({"fps": 24, "frames": 2400, "width": 1920.0, "height": 1080})"),
       R"({"width":1920,"height":1080,"seconds":100,"wantWidth":1920.0,"wantHeight":1080,"wantSeconds":100})"},
      {"no fps divides by one", probe(4, 2, 2400.0), Json::parse(R"({"frames": 2400, "width": 4, "height": 2})"),
       std::nullopt},
      {"nothing stored", probe(4, 2, 1.0), Json::object(),
       R"({"width":4,"height":2,"seconds":1,"wantWidth":null,"wantHeight":null,"wantSeconds":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto same = check_same_film(c.probe, c.film);
    if (!c.params) {
      // gtest builds the message only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(same) << error_text(same.error());
      continue;
    }
    ASSERT_FALSE(same);
    // Comparing text also keeps 1920 and 1920.0 apart, which a comparison of numeric values would
    // treat as equal.
    EXPECT_EQ(error_text(same.error()), "import.otherVideo " + *c.params);
  }
}

// The steps share one project and build on each other: refusals leave it untouched, the first
// relink makes the link that the second one meets again, and the last step takes "source" out.
// Their order cannot be changed without changing the expected documents.
TEST(Relink, RelinksThroughTheDialog) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  CommandTable table;
  install_import(table);
  test::Library library(tool, table);
  auto& harness = library.harness;
  const fs::path films = library.temp / "films";
  fs::create_directories(films);
  const fs::path film = test::make_film(tool, films / "moved film.mkv", "25");
  // This film has the same rate but another size, so only the width and height can make it the
  // wrong one.
  const fs::path other = test::make_film(tool, films / "other.mp4", "25", {"-s", "320x240"});
  library.temp.write(films / "notes.txt", "no film");
  // 50 frames at 25 fps give two seconds, which together with 160x120 describes the film made
  // above. The source names an old file that is not there.
  const std::string film_json =
      R"({"source": "source/old.mkv", "fps": 25.0, "frames": 50, "width": 160, "height": 120, "aspect": "landscape"})";
  const fs::path project = library.project("p1", "video", film_json);
  library.temp.write(project / "original.json", R"({"path": "/old/place.mkv"})");
  // A temporary entry such as an interrupted relink would leave. It carries the very name the next
  // relink of "moved film.mkv" uses, so its presence must not make that relink fail.
  library.temp.write(project / "source" / ".relink-moved film.mkv", "leftover");
  library.project("a1", "audio", "{}");
  const Json relink = {{"id", "p1"}, {"title", "Find the film"}};

  // A closed dialog answers false, whatever the project.
  harness.dialogs.cancel();
  // The project "nope" does not exist, yet the reply is false and not an error, because the dialog
  // comes before the project is looked up.
  EXPECT_EQ(reply_json(harness.invoke("relink_original", {{"id", "nope"}, {"title", "Find"}})),
            Json::parse(R"({"ok": false})"));
  const auto requests = harness.dialogs.requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name, "MP4, MOV, MKV, M4V, WEBM, AVI");

  const std::string not_video =
      R"({"err": {"code": "import.notVideo", "params": {"extensions": "mp4, mov, mkv, m4v, webm, avi"}}})";
  struct Refusal {
    std::string name;
    Json args;
    std::optional<fs::path> answer;
    std::string reply;
  };
  // The bad title needs no answer, as it is refused before the dialog. The relative path leads to
  // the right film and is still refused, so the chosen path has to be absolute.
  const std::vector<Refusal> refusals = {
      {"bad title", {{"id", "p1"}, {"title", "two\nlines"}}, std::nullopt,
       R"({"err": {"code": "request.invalid", "params": {"detail": "a dialog title is one line of up to 120 characters"}}})"},
      {"no film project", {{"id", "a1"}, {"title", "Find"}}, film, R"({"err": {"code": "import.noOriginal"}})"},
      {"not a film", relink, films / "notes.txt", not_video},
      {"a folder", relink, films, not_video},
      {"a relative path", relink, fs::relative(film), not_video},
      {"another film", relink, other,
       R"({"err": {"code": "import.otherVideo", "params": {"width": 320, "height": 240, "seconds": 2, "wantWidth": 160, "wantHeight": 120, "wantSeconds": 2}}})"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    if (r.answer) harness.dialogs.answer(*r.answer);
    EXPECT_EQ(reply_json(harness.invoke("relink_original", r.args)), Json::parse(r.reply));
    // A refusal may change neither document: film.json still names the old source and
    // original.json is still there.
    EXPECT_EQ(read_doc(project / "film.json"), Json::parse(film_json));
    EXPECT_TRUE(fs::exists(project / "original.json"));
  }

  // Same volume: a hard link under the safe name replaces the leftover; original.json goes.
  harness.dialogs.answer(film);
  EXPECT_EQ(reply_json(harness.invoke("relink_original", relink)), Json::parse(R"({"ok": true})"));
  Json linked = Json::parse(film_json);
  linked["source"] = "source/moved film.mkv";
  // Comparing the dumped text also checks the order of the keys and how the numbers are written,
  // such as 25.0.
  EXPECT_EQ(read_doc(project / "film.json").dump(), linked.dump());
  struct stat a {}, b {};
  ASSERT_EQ(::stat(film.c_str(), &a), 0);
  ASSERT_EQ(::stat((project / "source" / "moved film.mkv").c_str(), &b), 0);
  // Two hard links to one file share an inode number, while a copy would have its own. This is how
  // the test tells a link from a copy.
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_FALSE(fs::exists(project / "source" / ".relink-moved film.mkv"));
  EXPECT_FALSE(fs::exists(project / "original.json"));

  // The film that is linked already: the link stays and no temporary entry is left.
  harness.dialogs.answer(film);
  // On POSIX, renaming one hard link over another link to the same file does nothing and leaves
  // both names. A temporary link moved over the existing one would therefore stay behind, which
  // the last check of this step rules out.
  EXPECT_EQ(reply_json(harness.invoke("relink_original", relink)), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(read_doc(project / "film.json").dump(), linked.dump());
  ASSERT_EQ(::stat((project / "source" / "moved film.mkv").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_FALSE(fs::exists(project / "source" / ".relink-moved film.mkv"));

  // Through a symbolic link with a relative target: the film itself is linked, under the
  // name of the symbolic link.
  fs::create_directories(library.temp / "links");
  // The target is relative to the "links" folder. A link to the shortcut itself, placed in the
  // project's source folder, would resolve from there and lead nowhere, so the symbolic link has
  // to be followed first.
  fs::create_symlink("../films/moved film.mkv", library.temp / "links" / "shortcut.mkv");
  harness.dialogs.answer(library.temp / "links" / "shortcut.mkv");
  EXPECT_EQ(reply_json(harness.invoke("relink_original", relink)), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(read_doc(project / "film.json")["source"], "source/shortcut.mkv");
  const fs::path through = project / "source" / "shortcut.mkv";
  EXPECT_FALSE(fs::is_symlink(through));
  ASSERT_EQ(::stat(through.c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_FALSE(fs::exists(project / "source" / ".relink-shortcut.mkv"));

  // Another volume: recorded by its path, "source" taken out (the last key in its place).
  const fs::path shm = "/dev/shm";
  // A different st_dev means another volume. The skip ends the whole test, so this part has to
  // stay last or the steps after it would not run on a machine without a second volume.
  struct stat here {}, there {};
  if (::stat(shm.c_str(), &there) != 0 || ::stat(films.c_str(), &here) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second volume to link across";
  }
  // The process id in the name keeps test runs at the same time from using each other's file in
  // this shared folder.
  const fs::path away = shm / ("dubdesk-relink-" + std::to_string(::getpid()) + ".mkv");
  fs::copy_file(film, away, fs::copy_options::overwrite_existing);
  harness.dialogs.answer(away);
  EXPECT_EQ(reply_json(harness.invoke("relink_original", relink)), Json::parse(R"({"ok": true})"));
  // The keys were source, fps, frames, width, height, aspect. Removing "source" moves the last key
  // into its place, so "aspect" now comes first. The dumped text would differ if the remaining
  // keys were merely shifted up.
  EXPECT_EQ(read_doc(project / "film.json").dump(),
            Json::parse(R"({"aspect": "landscape", "fps": 25.0, "frames": 50, "width": 160, "height": 120})").dump());
  EXPECT_EQ(read_doc(project / "original.json"), (Json{{"path", away.string()}}));
  // The file lies outside the temporary library, so nothing else removes it. The checks before
  // this line are EXPECTs, which let the test run on to here even when one of them fails.
  fs::remove(away);
}

// A voice level set while the chosen film is probed (the command's slow step, outside the
// documents lock) stays in film.json after the relink writes its source.
TEST(Relink, KeepsAFilmDocumentChangedDuringTheProbe) {
  // The real tool is kept apart from the one the studio gets: it makes the film directly, so the
  // script's single write is still unused when the command probes.
  const auto real = test::real_ffmpeg();
  ASSERT_FALSE(real.empty());
  testing::TempFolder tools;
  CommandTable table;
  install_import(table);
  // The library only needs the path here. The script is written to it further down, once the
  // project folder and the changed document that it contains are known, and before the command
  // runs.
  test::Library library(tools / "ffmpeg", table);
  const std::string film_json = R"({"fps": 25.0, "frames": 50, "width": 160, "height": 120, "aspect": "landscape"})";
  const fs::path project = library.project("p1", "video", film_json);
  fs::create_directories(library.temp / "films");
  const fs::path film = test::make_film(real, library.temp / "films" / "moved.mkv", "25");
  Json changed = Json::parse(film_json);
  changed["voiceLufs"] = -20.0;
  // The tool the studio calls: it plays the other writer, once, then runs the real tool.
  tools.write(tools / "ffmpeg", "#!/bin/sh\nif [ ! -e " + (tools / "wrote").string() + " ]; then\n  : > " +
                                    (tools / "wrote").string() + "\n  printf '%s' '" + changed.dump() + "' > '" +
                                    (project / "film.json").string() + "'\nfi\nexec '" + real.string() + "' \"$@\"\n");
  // A written file is not executable by default, and the studio could not start the script without
  // this.
  fs::permissions(tools / "ffmpeg", fs::perms::owner_all);

  library.harness.dialogs.answer(film);
  EXPECT_EQ(reply_json(library.harness.invoke("relink_original", {{"id", "p1"}, {"title", "Find"}})),
            Json::parse(R"({"ok": true})"));
  // The script creates this marker on its first run, just before it overwrites film.json, so its
  // presence shows that the other write really took place. It also keeps later runs of the tool
  // from writing again.
  ASSERT_TRUE(fs::exists(tools / "wrote")) << "the film was never probed";
  // The document had no source, so the new key is added at the end, after voiceLufs. A command
  // that wrote back the copy it read before the probe would lose voiceLufs and fail the
  // comparison.
  changed["source"] = "source/moved.mkv";
  EXPECT_EQ(read_doc(project / "film.json").dump(), changed.dump());
}

}  // namespace
}  // namespace dubdesk
