// Opening a project through the open_project command: the answered object, the folder
// repairs an open makes (pending save, text keys, processed folder, clock video) and the
// failures that end an open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "open_fixture.hpp"
#include "project/project_claim.hpp"

namespace dubdesk {
namespace {

using namespace open_test;

constexpr std::string_view kProject =
    R"({"id":"film","title":"Film","short":null,"kind":"audio","created":"2025-03-01T14:22:33Z","source":null,"origin":null})";
constexpr std::string_view kOpenedScript =
    R"({"title":"Film","roles":[{"id":"R1","name":"Anna"}],)"
    R"("lines":[{"id":"L1","text":"Hello  there","short":"Hi","roleId":"R1","window":[0,10]},)"
    R"({"id":"L1b","text":"Other","window":[10,20]}],)"
    R"("revisions":[{"rev":3,"at":"2025-03-01T14:22:33Z","kind":"edit"}]})";

// A project with a picture, takes of every kind of name, a room tone, a stored edit
// revision, processed cues and an original film that has gone.
void write_full_project(const OpenFixture& f) {
  f.write("project.json", kProject);
  f.write("script.json", kOpenedScript);
  f.write("film.json", R"({"fps":25,"timecode":"01:00:00:00","frames":50,"rate":"old"})");
  f.write("picture.mp4", "not played here");
  f.write("edit.json", R"({"rev":3})");
  f.write("processed/cues.json", R"({"format":2,"cues":[]})");
  f.write("original.json", R"({"path":"/nowhere/gone.MOV"})");
  f.write("room-tone.wav", wav_bytes(1234));
  for (const auto& [name, samples] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"L1-t2.wav", 1500}, {"L1-t10.wav", 2}, {"L1b-t1.wav", 999}, {"cue.wav", 1},
           {".L1-t3.wav", 10}, {"a..b.wav", 10}, {"notes.txt", 10}}) {
    f.write("takes/" + name, wav_bytes(samples));
  }
  f.write("takes/trash/L1-t1.wav", "no header");
  // Takes stored before text keys: a null key, an absent key with a short variant, a
  // take that has its key and a take of a line the script does not have.
  f.write("session.json",
          R"({"lines":{"L1":{"star":"L1-t2.wav"},"L7":{"status":"retake"}},"takes":{)"
          R"("L1-t2.wav":{"textKey":null,"variant":"full"},)"
          R"("L1-t10.wav":{"variant":"short","rev":1},)"
          R"("L1b-t1.wav":{"textKey":"0123456789abcdef"},)"
          R"("L9-t1.wav":{"variant":"short"}}})");
}

TEST(OpenProject, AnswersTheWholeProjectInOneObject) {
  OpenFixture f;
  write_full_project(f);
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  const Json& opened = reply["ok"];

  std::vector<std::string> keys;
  for (const auto& [key, value] : opened.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "project", "script", "film", "state", "cues",
                                            "fresh", "mix", "rev", "takes", "trash", "processed",
                                            "roomTone", "picture", "silentPicture", "exchange",
                                            "original"}));
  EXPECT_EQ(opened["id"], "film");
  EXPECT_EQ(compact(opened["project"]), kProject);
  EXPECT_EQ(compact(opened["script"]), kOpenedScript);
  // The rate and timecode are filled in: the old "rate" keeps its place.
  EXPECT_EQ(compact(opened["film"]),
            R"({"fps":25,"timecode":"01:00:00:00","frames":50,"rate":{"num":25,"den":1}})");
  EXPECT_EQ(read_bytes(f.folder / "film.json"),
            R"({"fps":25,"timecode":"01:00:00:00","frames":50,"rate":"old"})");
  EXPECT_EQ(compact(opened["cues"]), R"({"format":2,"cues":[]})");
  ASSERT_TRUE(opened["fresh"].contains("L1"));
  EXPECT_EQ(opened["fresh"].size(), 1u);
  EXPECT_EQ(opened["fresh"]["L1"].get<std::string>().size(), 40u);
  EXPECT_EQ(opened["mix"]["v"], 1);
  EXPECT_EQ(opened["rev"], 3);
  EXPECT_EQ(compact(opened["takes"]),
            R"([{"file":"L1-t2.wav","seconds":1.5,"n":2},{"file":"L1-t10.wav","seconds":0.002,"n":10},)"
            R"({"file":"L1b-t1.wav","seconds":0.999,"n":1},{"file":"cue.wav","seconds":0.001,"n":0}])");
  EXPECT_EQ(compact(opened["trash"]), R"([{"file":"L1-t1.wav","seconds":0.0,"n":1}])");
  EXPECT_EQ(compact(opened["processed"]), "[]");
  EXPECT_EQ(opened["roomTone"], 1.234);
  EXPECT_EQ(opened["picture"], true);
  EXPECT_EQ(opened["exchange"], nullptr);
  EXPECT_EQ(compact(opened["original"]), R"({"state":"missing","name":"/nowhere/gone.MOV"})");
  EXPECT_FALSE(fs::exists(f.folder / "clock.mp4"));

  // The keys of "Hello there" (full) and "Hi" (short) are filled in; the null key keeps
  // its place, an absent one and the revision are appended; the others are untouched.
  const std::string expected_session =
      R"({"lines":{"L1":{"star":"L1-t2.wav"},"L7":{"status":"retake"}},"takes":{)"
      R"("L1-t2.wav":{"textKey":"98d9979147cf66f9","variant":"full","rev":3},)"
      R"("L1-t10.wav":{"variant":"short","rev":1,"textKey":"09275f07b5bb95ba"},)"
      R"("L1b-t1.wav":{"textKey":"0123456789abcdef"},)"
      R"("L9-t1.wav":{"variant":"short"}}})";
  const std::string written = read_bytes(f.folder / "session.json");
  EXPECT_EQ(written, json_text(parse(expected_session), JsonLayout::Pretty).value() + "\n");
  // The answered state is the checked session: the state of a line the script does not
  // have is pruned.
  EXPECT_EQ(compact(opened["state"]["lines"]), R"({"L1":{"star":"L1-t2.wav"}})");
  EXPECT_EQ(opened["state"]["takes"]["L1-t2.wav"]["textKey"], "98d9979147cf66f9");

  // Keys are filled in once: a second open leaves session.json byte for byte.
  ASSERT_TRUE(f.open().contains("ok"));
  EXPECT_EQ(read_bytes(f.folder / "session.json"), written);
}

// A store, render or document write killed before its temporary file was put in place
// leaves it behind; the open removes those whose process has ended, and no other file.
TEST(OpenProject, SweepsTheTemporaryFilesOfEndedRunsFromTakes) {
  OpenFixture f;
  write_full_project(f);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended), live = std::to_string(::getpid());
  const std::vector<std::string> gone = {".incoming." + dead + ".0.tmp",
                                         ".comp-src." + dead + ".17.tmp"};
  const std::vector<std::string> kept = {".incoming." + live + ".3.tmp", "." + dead + ".tmp",
                                         ".notes." + dead + ".x.tmp", "incoming." + dead + ".0.tmp"};
  for (const auto& name : gone) f.write("takes/" + name, "partial");
  for (const auto& name : kept) f.write("takes/" + name, "partial");
  f.write("takes/trash/.incoming." + dead + ".1.tmp", "partial");
  f.write(".session.json." + dead + ".5.tmp", "{");
  ASSERT_TRUE(f.open().contains("ok"));
  EXPECT_FALSE(fs::exists(f.folder / (".session.json." + dead + ".5.tmp")));
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(f.folder / "takes" / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(f.folder / "takes" / name)) << name;
  EXPECT_TRUE(fs::exists(f.folder / "takes" / "trash" / (".incoming." + dead + ".1.tmp")));
  EXPECT_TRUE(fs::exists(f.folder / "takes" / "L1-t2.wav"));
}

TEST(OpenProject, DocumentsDecideWhetherAndHowItOpens) {
  struct Case {
    std::string name;
    std::string project;
    bool script;  // write script.json
    std::string expect;  // the error record, or the script answered
  };
  const std::vector<Case> cases = {
      {"format 1", R"({"title":"T","format":1})", true, std::string(kOpenedScript)},
      {"no format", R"({"title":"T"})", true, std::string(kOpenedScript)},
      {"format as text", R"({"title":"T","format":"2"})", true, std::string(kOpenedScript)},
      {"fractional format", R"({"title":"T","format":2.0})", true, std::string(kOpenedScript)},
      {"format 2", R"({"title":"T","format":2})", true, R"({"code":"project.newer"})"},
      {"format 9", R"({"format":9})", true, R"({"code":"project.newer"})"},
      {"no script", R"({"title":"T"})", false, R"({"title":"T","lines":[]})"},
      {"no script, no title", R"({"kind":"audio"})", false, R"({"title":null,"lines":[]})"},
      {"project not JSON", R"({"title":)", true,
       R"({"code":"file.corrupt","params":{"file":"project.json",)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFixture f;
    f.write("project.json", c.project);
    if (c.script) f.write("script.json", kOpenedScript);
    f.write("picture.mp4", "");
    const Json reply = f.open();
    if (c.expect.starts_with(R"({"code")")) {
      ASSERT_TRUE(reply.contains("err")) << compact(reply);
      EXPECT_TRUE(compact(reply["err"]).starts_with(c.expect.substr(0, c.expect.size() - 1)))
          << compact(reply);
    } else {
      ASSERT_TRUE(reply.contains("ok")) << compact(reply);
      EXPECT_EQ(compact(reply["ok"]["script"]), c.expect);
      EXPECT_EQ(reply["ok"]["film"], nullptr);
      EXPECT_EQ(reply["ok"]["rev"], 0);
      EXPECT_EQ(compact(reply["ok"]["takes"]), "[]");
      EXPECT_EQ(reply["ok"]["roomTone"], nullptr);
      EXPECT_EQ(reply["ok"]["original"], nullptr);
    }
  }
}

TEST(OpenProject, FailuresEndTheOpen) {
  struct Case {
    std::string name;
    std::string id;
    std::string film;  // "" for no film.json
    bool ffmpeg;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"bad id", "Film", R"({"frames":5})", true,
       R"({"code":"request.invalid","params":{"detail":"bad project id"}})"},
      {"no such project", "other", R"({"frames":5})", true, R"({"code":"project.missing"})"},
      {"no film, no picture", "film", "", true,
       R"({"code":"project.fileInvalid","params":{"file":"film.json","detail":"no frames"}})"},
      {"frames not whole", "film", R"({"fps":25,"frames":2.5})", true,
       R"({"code":"project.fileInvalid","params":{"file":"film.json","detail":"no frames"}})"},
      {"no tool", "film", R"({"fps":25,"frames":5})", false,
       R"({"code":"ffmpeg.missing","params":{"path":"ffmpeg"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFixture f(c.ffmpeg ? Result<fs::path>(test::real_ffmpeg())
                           : Result<fs::path>(Unexpected(error_new(ErrorCode::FfmpegMissing)
                                                             .with_string("path", "ffmpeg"))));
    f.write("project.json", kProject);
    f.write("script.json", kOpenedScript);
    if (!c.film.empty()) f.write("film.json", c.film);
    const Json reply = f.open(c.id);
    EXPECT_EQ(compact(reply), R"({"err":)" + c.error + "}");
    EXPECT_FALSE(fs::exists(f.folder / "clock.mp4"));
  }
}

TEST(OpenProject, ProcessedFolderIsPutBackOnlyWhenNoJobHoldsTheProject) {
  OpenFixture f;
  f.write("project.json", kProject);
  f.write("picture.mp4", "");
  f.write(".processed-old-1/L1.wav", wav_bytes(500));
  {
    auto claim = claim_project(*f.studio, "film");
    ASSERT_TRUE(claim);
    ASSERT_TRUE(f.open().contains("ok"));
    EXPECT_FALSE(fs::exists(f.folder / "processed"));
  }
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_TRUE(fs::exists(f.folder / "processed" / "L1.wav"));
  EXPECT_EQ(compact(reply["ok"]["processed"]), R"([{"file":"L1.wav","seconds":0.5,"n":0}])");
  // The claim was given back.
  EXPECT_TRUE(claim_project(*f.studio, "film"));
}

TEST(OpenProject, MediaIsMeasuredOnlyAsRegularFilesWithoutFollowingLinks) {
  OpenFixture f;
  f.write("project.json", kProject);
  f.write("picture.mp4", "");
  const fs::path outside = f.dir / "outside.wav";
  f.dir.write(outside, wav_bytes(3000));
  f.write("takes/L1-t1.wav", wav_bytes(1000));
  fs::create_symlink(outside, f.folder / "takes" / "L1-t2.wav");
  fs::create_directories(f.folder / "takes" / "L1-t3.wav");
  ASSERT_EQ(::mkfifo((f.folder / "takes" / "L1-t4.wav").c_str(), 0600), 0);
  fs::create_symlink(outside, f.folder / "room-tone.wav");
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  // The link and the folder are not listed; the FIFO is listed without a length (and the
  // open did not wait on it); the linked room tone is not measured.
  EXPECT_EQ(compact(reply["ok"]["takes"]),
            R"([{"file":"L1-t1.wav","seconds":1.0,"n":1},{"file":"L1-t4.wav","seconds":0.0,"n":4}])");
  EXPECT_EQ(reply["ok"]["roomTone"], 0.0);
}

}  // namespace
}  // namespace dubdesk
