// Project bundles for jobs, the recovery of a processed folder left aside, and the commit
// of a rendered mix export.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mix/mix_checks.hpp"
#include "session/mix_export_commit.hpp"
#include "library/processed_recovery.hpp"
#include "session/project_bundle.hpp"
#include "session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// Fixture with a minimal project on disk: a descriptor, a script of two lines and a single take.
// Tests add, break or remove files in the folder and then load it, so a failure comes from what
// the test itself changed.
class SessionBundle : public ::testing::Test {
 protected:
  SessionBundle() {
    write_text(dir / "project.json", R"({"id":"film","title":"Film","kind":"video"})");
    write_text(dir / "script.json",
               R"({"fps":25,"lines":[{"id":"L1","window":[0,10]},{"id":"L2","window":[10,20]}]})");
    // L1 has a take file and L2 has none, which lets the tests tell a star that is kept from one
    // that is dropped.
    touch(dir / "takes" / "L1-t1.wav");
  }

  Result<ProjectBundle> load() { return load_project_bundle(dir.path()); }

  // Held by the base class, so the folder already exists when the constructor body here, and later
  // that of a derived fixture, writes into it.
  TempDir dir;
};

TEST_F(SessionBundle, LoadsTheDocumentsWithTheirDefaults) {
  // Two entries cannot survive the load: L2 stars a take that has no file, and X is no line of the
  // script. L2 stays as an empty object, while X disappears altogether.
  write_text(dir / "session.json",
             R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t3.wav"},"X":{}},
                                       "takes":{"L1-t1.wav":{"rate":48000}}})");
  auto bundle = load();
  ASSERT_TRUE(bundle) << error_text(bundle.error());
  EXPECT_EQ(bundle->kind, "video");
  // A missing film.json gives an empty object, not null, and a missing cue file gives an empty
  // list. With no rate in the film, the 25 of the script is used.
  EXPECT_EQ(bundle->film, Json::object());
  EXPECT_EQ(bundle->cues, parse(R"({"cues":[]})"));
  EXPECT_EQ(bundle->fps, 25.0);
  // The session handed on is the checked one: unknown lines and missing takes are gone.
  EXPECT_EQ(
      compact(bundle->session),
      R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{}},"takes":{"L1-t1.wav":{"rate":48000}}})");
  // L2 is a line of the script too, but it has no take on disk and gets no key.
  EXPECT_EQ(bundle->cue_keys.size(), 1U);
  EXPECT_TRUE(bundle->cue_keys.contains("L1"));
  // No mix.json and no picture: the default mix of a video project, in mono.
  EXPECT_EQ(bundle->mix, default_mix("video", Json::object(), Layout::Mono));
  EXPECT_EQ(bundle->script["fps"], 25);

  write_text(dir / "processed" / "cues.json", R"({"format":1,"cues":[{"id":"L1"}]})");
  write_text(dir / "picture.mp4", "");
  // A film rate that is a number but not above zero does not fall back to the script's 25: the
  // result is 24.
  write_text(dir / "film.json", R"({"fps":-5,"hasBed":false})");
  bundle = load();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->cues, parse(R"({"format":1,"cues":[{"id":"L1"}]})"));
  EXPECT_EQ(bundle->fps, 24.0);
  // The expected mix is built from hasBed alone, so the film's bad rate has no effect on it. The
  // layout turns to stereo now that there is a picture, even an empty one.
  EXPECT_EQ(bundle->mix, default_mix("video", parse(R"({"hasBed":false})"), Layout::Stereo));
}

TEST_F(SessionBundle, MixFileIsCheckedAgainstTheScript) {
  // L9 is no line of the script, so its clip is dropped and one of the two clips remains. The load
  // still succeeds: an unknown clip is not an error.
  write_text(dir / "mix.json",
             R"({"v":1,"layout":"mono","bed":{"kind":"none","db":0,"mute":false,
                 "duck":{"on":false,"depth":0,"attack":0,"hold":0,"release":0}},
                 "roles":{},"dialogue":{"db":0},"master":{"db":0},
                 "clips":{"L1-t1.wav":{"db":2,"fadeIn":0,"fadeOut":0},"L9-t1.wav":{"db":2,"fadeIn":0,"fadeOut":0}}})");
  auto bundle = load();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->mix.clips.size(), 1U);
  EXPECT_EQ(bundle->mix.layout, Layout::Mono);
}

TEST_F(SessionBundle, FirstFailureEndsTheLoad) {
  struct Case {
    std::string name;
    std::string file;
    std::string text;  // "" removes the file
    std::string error;
  };
  // The expected errors are compared as whole texts, so the position counts as well. In the "mix
  // key" case, column 14 is the closing quote of "extra" in {"v":1,"extra":1}. Errors name the
  // bare file, so processed/cues.json appears as cues.json.
  const std::vector<Case> cases = {
      {"no project", "project.json", "",
       R"({"code":"project.fileMissing","params":{"file":"project.json"}})"},
      {"no script", "script.json", "",
       R"({"code":"project.fileMissing","params":{"file":"script.json"}})"},
      {"bad film", "film.json", "{",
       R"({"code":"file.corrupt","params":{"file":"film.json","detail":"EOF while parsing an object at line 1 column 1"}})"},
      {"bad cues", "processed/cues.json", "[",
       R"({"code":"file.corrupt","params":{"file":"cues.json","detail":"EOF while parsing a list at line 1 column 1"}})"},
      {"session key", "session.json", R"({"take":{}})",
       R"({"code":"file.corrupt","params":{"file":"session.json","detail":"unknown field `take`, expected one of `lines`, `takes`, `fx`, `refs`, `roleFx`, `preroll`, `tones`"}})"},
      {"session check", "session.json", R"({"preroll":61})",
       R"({"code":"request.invalid","params":{"detail":"preroll: 61 outside 0..60"}})"},
      {"mix key", "mix.json", R"({"v":1,"extra":1})",
       R"({"code":"file.corrupt","params":{"file":"mix.json","detail":"unknown field `extra`, expected one of `v`, `layout`, `bed`, `roles`, `dialogue`, `master`, `clips` at line 1 column 14"}})"},
      {"mix check", "mix.json",
       R"({"v":2,"layout":"mono","bed":{"kind":"none","db":0,"mute":false,"duck":{"on":false,"depth":0,"attack":0,"hold":0,"release":0}},"roles":{},"dialogue":{"db":0},"master":{"db":0},"clips":{}})",
       R"({"code":"request.invalid","params":{"detail":"mix: unknown version 2"}})"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.file;
    // Holds no value when the file did not exist; the end of the loop then deletes the file
    // instead of restoring it.
    const auto saved = read_text(path);
    if (c.text.empty()) {
      fs::remove(path);
    } else {
      write_text(path, c.text);
    }
    // Taken after the file was broken, so the comparison below shows only what the load itself did
    // to the folder.
    const auto before = folder_contents(dir.path());
    auto bundle = load();
    ASSERT_FALSE(bundle) << c.name;
    EXPECT_EQ(compact(serialize_app_error(bundle.error())), c.error) << c.name;
    EXPECT_EQ(folder_contents(dir.path()), before) << c.name;  // loaders change no file
    // Puts the folder back so that the next case has one fault of its own. Without this, a script
    // removed in one case would still be missing in the cases after it and could hide their
    // errors.
    if (saved) {
      write_text(path, *saved);
    } else {
      fs::remove(path);
    }
  }
}

TEST(SessionFilmFps, FilmFirstThenScript) {
  struct Case {
    std::string film;
    std::string script;
    double fps;
  };
  // A numeric film rate settles the result even when it is unusable: 0 or -5 gives 24 although the
  // script says 30. A rate written as text, "25", counts as absent, so the script's 23.976 is
  // taken. When neither gives a rate above zero, the result is 24.
  const std::vector<Case> cases = {
      {R"({"fps":0})", R"({"fps":30})", 24},
      {R"({"fps":-5})", R"({"fps":30})", 24},
      {R"({})", R"({"fps":25})", 25},
      {R"({"fps":"25"})", R"({"fps":23.976})", 23.976},
      {R"(null)", R"([])", 24},
      {R"({"fps":29.97})", R"({"fps":25})", 29.97},
      {R"({})", R"({"fps":-1})", 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(film_fps(parse(c.film), parse(c.script)), c.fps) << c.film << " " << c.script;
  }
}

// Dates a path back by the given number of seconds, because folders created one after the other
// would have nearly the same time.
void set_time(const fs::path& path, int seconds_ago) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(SessionProcessedRecovery, PutsBackTheNewestFolderSetAside) {
  TempDir dir;
  write_text(dir / ".processed-old-1" / "cues.json", "old");
  write_text(dir / ".processed-old-2" / "cues.json", "new");
  // The times are set after the files are written, since creating a file in a folder renews the
  // folder's own modification time.
  set_time(dir / ".processed-old-1", 100);
  set_time(dir / ".processed-old-2", 10);
  ASSERT_TRUE(recover_processed_folder(dir.path()));
  EXPECT_EQ(read_text(dir / "processed" / "cues.json"), "new");
  EXPECT_TRUE(fs::exists(dir / ".processed-old-1"));
  EXPECT_FALSE(fs::exists(dir / ".processed-old-2"));

  // With "processed" present the leftovers stay as they are.
  ASSERT_TRUE(recover_processed_folder(dir.path()));
  EXPECT_TRUE(fs::exists(dir / ".processed-old-1"));
  EXPECT_EQ(read_text(dir / "processed" / "cues.json"), "new");

  // Between equal times the greater name wins; nothing else is a candidate.
  TempDir tie;
  fs::create_directories(tie / ".processed-old-a");
  fs::create_directories(tie / ".processed-old-b");
  // This name lacks the leading dot. Its time is set an hour later than the others, so it would
  // win if it were a candidate.
  fs::create_directories(tie / "processed-old-c");
  // Copying the time of one folder to the other makes the two exactly equal, so the name alone has
  // to decide.
  const auto now = fs::last_write_time(tie / ".processed-old-a");
  fs::last_write_time(tie / ".processed-old-b", now);
  fs::last_write_time(tie / "processed-old-c", now + std::chrono::hours(1));
  ASSERT_TRUE(recover_processed_folder(tie.path()));
  EXPECT_TRUE(fs::exists(tie / ".processed-old-a"));
  EXPECT_FALSE(fs::exists(tie / ".processed-old-b"));
  EXPECT_TRUE(fs::exists(tie / "processed-old-c"));

  // Nothing to recover is a success and creates no folder, while a project folder that does not
  // exist is an Io error.
  TempDir none;
  ASSERT_TRUE(recover_processed_folder(none.path()));
  EXPECT_FALSE(fs::exists(none / "processed"));
  EXPECT_EQ(recover_processed_folder(none / "absent").error().code, ErrorCode::Io);
}

// Adds an export folder in which an earlier mix and a finished render wait side by side, the state
// just before a commit.
class SessionMixExport : public SessionBundle {
 protected:
  SessionMixExport() {
    write_text(dir / "export" / "mix.wav", "previous");
    write_text(dir / "export" / ".mix.wav.render", "rendered");
  }

  // Builds a commit whose plan function returns "plan-" and the kind of the loaded bundle. For
  // this video project that is "plan-video", so this fingerprint matches and "plan-film" is stale.
  // The function keeps a pointer to the fixture and must not outlive it.
  MixExportCommit commit(std::string fingerprint) {
    return {[this](const fs::path& folder, const ProjectBundle& bundle) -> Result<std::string> {
              seen_folder = folder;
              return "plan-" + bundle.kind;
            },
            std::move(fingerprint), dir / "export" / "mix.wav", "wav",
            dir / "export" / ".mix.wav.render"};
  }

  fs::path seen_folder;
};

TEST_F(SessionMixExport, MovesTheRenderIntoPlaceOnlyForTheSamePlan) {
  auto stale = load_project_bundle_and_render(dir.path(), commit("plan-film"));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), error_new(ErrorCode::MixStale));
  // The plan is worked out from the project folder before the refusal. The render is kept in this
  // case, as the folder contents below show.
  EXPECT_EQ(seen_folder, dir.path());
  EXPECT_EQ(folder_contents(dir / "export"),
            (std::map<std::string, std::string>{{".mix.wav.render", "rendered"},
                                                {"mix.wav", "previous"}}));

  ASSERT_TRUE(load_project_bundle_and_render(dir.path(), commit("plan-video")));
  EXPECT_EQ(folder_contents(dir / "export"),
            (std::map<std::string, std::string>{{"mix.wav", "rendered"}}));

  // A target that does not exist yet: no aside file is made.
  fs::remove(dir / "export" / "mix.wav");
  // The commit above moved the render away, so a new one is needed.
  write_text(dir / "export" / ".mix.wav.render", "second");
  ASSERT_TRUE(load_project_bundle_and_render(dir.path(), commit("plan-video")));
  EXPECT_EQ(folder_contents(dir / "export"),
            (std::map<std::string, std::string>{{"mix.wav", "second"}}));
}

TEST_F(SessionMixExport, FailedRenamesLeaveTheTargetAsItWas) {
  // The rendered file is gone: the target stays.
  fs::remove(dir / "export" / ".mix.wav.render");
  auto failed = load_project_bundle_and_render(dir.path(), commit("plan-video"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FileWriteFailed);
  // The error names the target file, not the hidden render whose rename failed.
  EXPECT_EQ(failed.error().params["file"], "mix.wav");
  EXPECT_EQ(folder_contents(dir / "export"),
            (std::map<std::string, std::string>{{"mix.wav", "previous"}}));

  // A folder with content stands at the target: it stays, and the render goes.
  fs::remove(dir / "export" / "mix.wav");
  // A file cannot be renamed over a folder that has content. Unlike the stale case, the render is
  // deleted here, and the code is FileBusy, not FileWriteFailed.
  write_text(dir / "export" / "mix.wav" / "inside", "x");
  write_text(dir / "export" / ".mix.wav.render", "rendered");
  auto busy = load_project_bundle_and_render(dir.path(), commit("plan-video"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, ErrorCode::FileBusy);
  EXPECT_EQ(busy.error().params["file"], "mix.wav");
  EXPECT_EQ(folder_contents(dir / "export"),
            (std::map<std::string, std::string>{{"mix.wav", "<folder>"}, {"mix.wav/inside", "x"}}));
}

}  // namespace
}  // namespace dubdesk
