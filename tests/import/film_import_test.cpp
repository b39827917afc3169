// Real imports of small generated films through the dispatcher, the choice checks, a
// cancel at each stage and at exit, the subtitles given up on a failed run, and the answer
// after the commit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/job/job_kinds.hpp"
#include "core/json/reader.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "import/commands.hpp"
#include "import/film_import.hpp"
#include "import/import_jobs.hpp"
#include "import/pick_video.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"
#include "support/captured_diagnostics.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::EmittedEvent;
using testing::InvokeHarness;
using testing::reply_json;

// Sends import_video through the invoke harness and checks the reply, the project folder, the
// progress events and what is left of the pick. The films are made by a real ffmpeg, or a shell
// script takes the tool's place. A test calls start() first, which installs the commands and hands
// the shared state to the harness, then pick() to inspect and hold a film, then import() to send a
// choice and wait. The fixture shares the pick and the job counters with the running import, so an
// event listener can cancel or disturb it at a chosen stage.
Args operator+(Args first, const Args& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

Json read_json(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// start() has to run before film(), pick() and import(): the first two use tool_, and the commands
// and their state are not installed until then.
class FilmImport : public ::testing::Test {
 protected:
  // The tool is a parameter so that a test can pass the real ffmpeg or a script that fails on
  // purpose.
  void start(const fs::path& tool) {
    tool_ = tool;
    install_import(table_);
    fs::create_directories(library_);
    studio_ = std::make_shared<Studio>(scratch_ / "settings.json", scratch_.path(),
                                       Result<fs::path>(tool), library_);
    harness_.state().manage(studio_);
    harness_.state().manage(picked_);
    harness_.state().manage(jobs_);
    harness_.state().manage(std::make_shared<LastScript>());
    harness_.state().manage(std::make_shared<Auto>(scratch_ / "models", scratch_ / "settings.json",
                                                   scratch_ / "models"));
  }
  // Makes the film with the real tool from its input and output arguments.
  fs::path film(const std::string& name, Args args) {
    const fs::path path = scratch_ / "films" / name;
    fs::create_directories(path.parent_path());
    // The output path goes last, because ffmpeg applies the options before a file name to that
    // file.
    args.push_back(path.string());
    const auto made = FfmpegRun(tool_, args).run();
    // A failed run marks the test as failed but still returns the path, so a later step may fail
    // as well.
    EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
    return path;
  }
  // Replaces the held film under the lock. The assertion leaves this helper, not the calling test,
  // which would go on with the pick as it was before.
  void pick(const fs::path& path) {
    auto inspected = inspect_video(tool_, path);
    ASSERT_TRUE(inspected) << error_text(inspected.error());
    *picked_->pick.lock().value() = *inspected;
  }
  // Returns a copy of the pointer, so the film can be looked at after the lock is released. It is
  // null when no film is held.
  std::shared_ptr<PickedFilm> held() { return *picked_->pick.lock().value(); }
  Json import(Json choice) {
    // The choice is wrapped under the command's argument name. Real encodes run inside this call,
    // hence the two minutes.
    return reply_json(harness_.invoke({"import_video", Json{{"choice", std::move(choice)}}},
                                      std::chrono::seconds(120)));
  }

  ScratchFolder scratch_;
  fs::path tool_;
  fs::path library_ = scratch_ / "library";
  std::shared_ptr<Studio> studio_;
  // Kept here as well as in the harness state, so the tests act on the same objects the commands
  // use.
  std::shared_ptr<PickedVideo> picked_ = std::make_shared<PickedVideo>();
  std::shared_ptr<JobKinds> jobs_ = std::make_shared<JobKinds>();
  CommandTable table_;
  // Holds the address of table_, so it is declared after it and destroyed before it. The table is
  // still empty at this point and is filled by start().
  InvokeHarness harness_{&table_};
};

// Input fragments to append after a video source. With the video as input 0 they become inputs 1
// and 2, which is what the -map arguments count on.
const Args kTone = {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
const Args kHum = {"-f", "lavfi", "-i", "sine=frequency=120:duration=2"};

TEST_F(FilmImport, RealFilmsBecomeProjects) {
  start(test::real_ffmpeg());
  // Stops here when no real tool was found, before any film is made.
  ASSERT_FALSE(tool_.empty());
  // Muxed into Talk.mkv below as its fourth input, so it must exist before the cases are built.
  scratch_.write("films/cue.srt", "1\n00:00:00,200 --> 00:00:01,200\nHello there\n");
  // Shares its stem with Gaps.mkv and lies in the same folder, which is how the import finds it as
  // that film's subtitles.
  scratch_.write("films/Gaps.srt", "1\n00:00:00,500 --> 00:00:01,000\nBeside\n");
  struct Case {
    std::string name;
    fs::path film;
    Json choice;
    std::string rate;           // film.json's "rate"
    bool vfr;
    // The exact top-level names, so a leftover temporary file fails the case as much as a missing
    // one.
    std::set<std::string> entries;
    Json bed;                   // film.json's "bedTrack"
    bool script;                // a script draft is answered
    std::size_t tracks;         // entries of subtitles/index.json
  };
  const std::set<std::string> common = {"film.json", "mix.json", "picture.mp4", "project.json",
                                        "script.json", "session.json", "source", "subtitles"};
  auto with = [&](std::initializer_list<std::string> more) {
    std::set<std::string> all = common;
    all.insert(more);
    return all;
  };
  // Track choices count sound streams from 0, not streams of the file. The last case gives its
  // choice as a list, read in the order bed, reference, subtitle. Its film starts with 75 frames
  // and loses 20 to 40 inclusive, 21 of them, which leaves 54 with a hole of almost a second: the
  // rate is still 25/1 but vfr is true.
  const std::vector<Case> cases = {
      {"25 fps, two tracks and a text subtitle track",
       film("Talk.mkv", Args{"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=2"} + kTone +
                            kHum + Args{"-i", (scratch_ / "films" / "cue.srt").string(), "-map",
                                        "0", "-map", "1", "-map", "2", "-map", "3", "-c:v",
                                        "libx264", "-c:a", "aac", "-c:s", "srt"}),
       Json{{"bed", 0}, {"reference", 1}, {"subtitle", 0}}, R"({"num":25,"den":1})", false,
       with({"reference.m4a"}), 0, true, 1},
      {"29.97 fps without sound",
       film("Quiet.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001:duration=2",
                          "-c:v", "libx264"}),
       Json{{"bed", nullptr}, {"reference", nullptr}, {"subtitle", nullptr}},
       R"({"num":30000,"den":1001})", false, common, nullptr, false, 0},
      {"variable rate, the script beside the film",
       film("Gaps.mkv", Args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=3"} + kTone +
                            Args{"-map", "0", "-map", "1", "-vf", "select='not(between(n,20,40))'",
                                 "-vsync", "vfr", "-c:v", "libx264", "-c:a", "aac"}),
       Json::array({0, nullptr, 0}), R"({"num":25,"den":1})", true, common, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Picked anew for each case, since a successful import clears the pick.
    pick(c.film);
    // Drops the events of the case before, so that front() and back() below belong to this import.
    harness_.emitter.clear();
    const Json reply = import(c.choice);
    ASSERT_TRUE(reply.contains("ok")) << reply;
    const std::string id = reply["ok"]["id"];
    EXPECT_EQ(reply["ok"]["script"].is_object(), c.script) << reply;
    const fs::path project = library_ / id;
    EXPECT_EQ(testing::folder_names(project), c.entries);
    EXPECT_FALSE(held());  // a successful import clears the pick

    const Json film = read_json(project / "film.json");
    EXPECT_EQ(film["rate"], parse(c.rate));
    EXPECT_EQ(film["vfr"], c.vfr);
    EXPECT_EQ(film["bedTrack"], c.bed);
    EXPECT_EQ(film["hasBed"], !c.bed.is_null());
    EXPECT_EQ(film["source"], "source/" + c.film.filename().string());
    // True for one and the same file on disk, so this shows a hard link and not a copy.
    EXPECT_TRUE(fs::equivalent(project / film["source"].get<std::string>(), c.film));
    EXPECT_EQ(film["proxy"]["pipeline"], "cpu");
    // The test films are small enough for the proxy to keep their size.
    EXPECT_EQ(film["proxy"]["width"], film["width"]);
    // A loose lower bound that holds for the shortest film: 2 seconds at 25 fps are 50 frames.
    EXPECT_GT(film["proxy"]["frames"].get<std::uint64_t>(), 40u);
    // The loudness is measured when there is a bed; without one bedLufs is not a number.
    EXPECT_EQ(film["bedLufs"].is_number(), !c.bed.is_null()) << film;
    EXPECT_EQ(read_json(project / "project.json")["source"], c.film.filename().string());
    EXPECT_EQ(read_json(project / "mix.json")["bed"]["kind"], c.bed.is_null() ? "none" : "original");
    EXPECT_EQ(read_json(project / "subtitles" / "index.json")["tracks"].size(), c.tracks);

    const auto events = harness_.emitter.events();
    ASSERT_FALSE(events.empty());
    std::set<std::string> stages;
    for (const EmittedEvent& event : events) {
      // The events carry an empty project even though the import ends with an id; a listener
      // learns the id from the reply.
      EXPECT_EQ(event.payload["project"], "");
      EXPECT_EQ(event.payload["kind"], "import");
      const double done = event.payload["done"].get<double>();
      EXPECT_TRUE(done >= 0 && done <= 1) << event.payload;
      stages.insert(event.payload["stage"].get<std::string>());
    }
    EXPECT_EQ(events.front().payload, parse(R"({"project":"","kind":"import","stage":"scan","done":0.0})"));
    EXPECT_EQ(events.back().payload, parse(R"({"project":"","kind":"import","stage":"finish","done":1.0})"));
    // A film of variable rate reports the stage conform where the others report picture.
    EXPECT_TRUE(stages.contains(c.vfr ? "conform" : "picture"));
  }
  // The last import cleared the pick, so a command that needs a film finds none.
  EXPECT_EQ(reply_json(harness_.invoke("sample_tracks")), parse(R"({"err":{"code":"import.noVideo"}})"));
}

TEST_F(FilmImport, AFilmThatCannotBeLinkedIsRecordedByItsPath) {
  start(test::real_ffmpeg());
  struct stat shm {}, here {};
  // Hard links cannot cross file systems, so the film has to lie on another device than the
  // library. Without one the case cannot be set up and is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system to hold the film";
  }
  const ScratchFolder other;  // only used for its name
  // Borrows the scratch folder's name, so that the folder in the shared /dev/shm does not collide
  // with another run's.
  const fs::path elsewhere = fs::path("/dev/shm") / other.path().filename();
  fs::create_directories(elsewhere);
  const fs::path made = film("Far.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1",
                                         "-c:v", "libx264"});
  fs::copy_file(made, elsewhere / "Far.mp4");
  // Picked as it lies, and through a symbolic link beside the library.
  fs::create_directories(scratch_ / "links");
  fs::create_symlink(elsewhere / "Far.mp4", scratch_ / "links" / "Far.mp4");
  for (const fs::path& picked : {elsewhere / "Far.mp4", scratch_ / "links" / "Far.mp4"}) {
    SCOPED_TRACE(picked);
    pick(picked);
    // An empty choice is accepted: every field may be left out, and this film has no sound that
    // would call for a bed.
    const Json reply = import(Json::object());
    ASSERT_TRUE(reply.contains("ok")) << reply;
    const fs::path project = library_ / reply["ok"]["id"].get<std::string>();
    EXPECT_FALSE(fs::exists(project / "source"));
    EXPECT_FALSE(read_json(project / "film.json").contains("source"));
    // The path is recorded as it was picked: for the symbolic link it is the link's own path, not
    // its target's.
    EXPECT_EQ(read_json(project / "original.json"), (Json{{"path", picked.string()}}));
  }
  // Lies outside the scratch folder, so it is removed by hand.
  fs::remove_all(elsewhere);
}

// A hard link to the symbolic link itself would dangle in the project, its relative target
// read from the project's folder.
TEST_F(FilmImport, AFilmPickedThroughASymbolicLinkIsLinkedAtItsTarget) {
  start(test::real_ffmpeg());
  const fs::path made = film("Real.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1",
                                          "-c:v", "libx264"});
  fs::create_directories(scratch_ / "links");
  fs::create_symlink("../films/Real.mp4", scratch_ / "links" / "Shortcut.mp4");
  pick(scratch_ / "links" / "Shortcut.mp4");
  const Json reply = import(Json::object());
  ASSERT_TRUE(reply.contains("ok")) << reply;
  const fs::path project = library_ / reply["ok"]["id"].get<std::string>();
  // The name comes from the link that was picked, the contents from the film it points to.
  EXPECT_EQ(read_json(project / "film.json")["source"], "source/Shortcut.mp4");
  const fs::path linked = project / "source" / "Shortcut.mp4";
  EXPECT_FALSE(fs::is_symlink(linked));
  struct stat film_file {}, link_file {};
  ASSERT_EQ(::stat(made.c_str(), &film_file), 0);
  // lstat does not follow a link, so the inode is that of the entry in the project itself. Equal
  // inodes then mean a hard link to the real film.
  ASSERT_EQ(::lstat(linked.c_str(), &link_file), 0);
  EXPECT_EQ(film_file.st_ino, link_file.st_ino);
  EXPECT_FALSE(fs::exists(project / "original.json"));
}

// Describes a film without running a tool, so the choice checks can be given any number of sound
// tracks. The tracks are equal copies, as the checks look at their count and index.
Probe sound_probe(std::size_t tracks) {
  Probe probe;
  probe.duration = 2;
  probe.width = 64;
  probe.height = 48;
  probe.fps = 25;
  probe.tbr = 25;
  probe.audio.resize(tracks, ProbeAudio{"aac", 48000, "stereo", {}, false, {}, {}});
  return probe;
}

TEST_F(FilmImport, ChoicesAreCheckedBeforeAnyWork) {
  // Each run of this tool would add a line to the file runs. That the file does not exist at the
  // end proves that no refusal came after a tool had started.
  start(scratch_.script("ffmpeg", "echo run >> '" + (scratch_ / "runs").string() + "'; exit 1"));
  const std::string refused = "invalid args `choice` for command `import_video`: ";
  struct Case {
    std::size_t tracks;
    Json choice;
    Json reply;
  };
  // With two tracks the valid indexes are 0 and 1, so bed 2 is refused, and so is no bed at all
  // while there is sound. A reference out of range gets the same code as one equal to the bed.
  // Choices that parse but do not fit the film answer an object with a code; choices of the wrong
  // shape answer a plain text. The list here has two entries, one short of the three fields, and
  // is refused as not being an object.
  const std::vector<Case> cases = {
      {0, Json{{"bed", 0}}, parse(R"({"err":{"code":"import.noBed"}})")},
      {2, Json{{"bed", nullptr}}, parse(R"({"err":{"code":"import.noBed"}})")},
      {2, Json{{"bed", 2}}, parse(R"({"err":{"code":"import.noBed"}})")},
      {2, Json{{"bed", 1}, {"reference", 1}}, parse(R"({"err":{"code":"import.referenceSame"}})")},
      {2, Json{{"bed", 0}, {"reference", 2}}, parse(R"({"err":{"code":"import.referenceSame"}})")},
      {2, Json{{"bed", 0}, {"subtitle", 0}},
       parse(R"({"err":{"code":"request.invalid","params":{"detail":"no such subtitles"}}})")},
      {2, Json{{"bed", 0}, {"extra", 1}},
       Json{{"err", refused + "unknown field `extra`, expected one of `bed`, `reference`, `subtitle`"}}},
      {2, Json{{"bed", -1}}, Json{{"err", refused + "field `bed`: expected an unsigned integer, found the number -1"}}},
      {2, Json{{"bed", 1.5}}, Json{{"err", refused + "field `bed`: expected an unsigned integer, found the number 1.5"}}},
      {2, Json{{"subtitle", "0"}}, Json{{"err", refused + "field `subtitle`: expected an unsigned integer, found a string"}}},
      {2, Json::array({0, 1}), Json{{"err", refused + "expected an object, found a list"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.dump());
    *picked_->pick.lock().value() = std::make_shared<PickedFilm>(
        scratch_ / "f.mkv", sound_probe(c.tracks), std::vector<SubtitleChoice>{});
    EXPECT_EQ(import(c.choice), c.reply);
    EXPECT_TRUE(testing::folder_names(library_).empty());
    // A refusal keeps the film, so the user can choose again without picking it anew.
    EXPECT_TRUE(held());
  }
  EXPECT_FALSE(fs::exists(scratch_ / "runs"));
  const Json missing{{"err", refused + "command import_video missing required key choice"}};
  EXPECT_EQ(reply_json(harness_.invoke("import_video", Json::object())), missing);
}

TEST_F(FilmImport, CancelAtEachStageLeavesNothingAndKeepsThePick) {
  start(test::real_ffmpeg());
  const fs::path made = film("Stop.mkv", Args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2"} +
                                             kTone + Args{"-map", "0", "-map", "1", "-c:v",
                                                          "libx264", "-c:a", "aac"});
  for (const std::string stage : {"scan", "probe", "picture", "finish"}) {
    SCOPED_TRACE(stage);
    pick(made);
    // Kept to compare pointers afterwards: the pick must be the same object, not a second
    // inspection of the film.
    const auto film = held();
    bool sent = false;
    harness_.emitter.set_listener([&](const EmittedEvent& event) {
      // A stage may report more than once, so the flag limits this to one cancel per import.
      if (!sent && event.payload["stage"] == stage) {
        sent = true;
        jobs_->cancel(kImportJob);  // what import_cancel does
      }
    });
    EXPECT_EQ(import(Json{{"bed", 0}}), parse(R"({"err":{"code":"cancelled"}})"));
    // Shows that the stage was reached, so that the cancel came from the stage under test.
    EXPECT_TRUE(sent);
    EXPECT_TRUE(testing::folder_names(library_).empty());
    EXPECT_EQ(held(), film);
  }
  // The listener refers to variables of the loop that no longer exist, so it must go before the
  // next import sends events.
  harness_.emitter.set_listener(nullptr);
  // With no import running, a cancel is accepted and must not carry over to the import below.
  EXPECT_EQ(reply_json(harness_.invoke("import_cancel")), parse(R"({"ok":null})"));
  EXPECT_TRUE(import(Json{{"bed", 0}}).contains("ok"));  // the next import starts anew
}

TEST_F(FilmImport, AnImportRunningWhenTheStudioStopsIsCancelledAndLeavesNothing) {
  start(test::real_ffmpeg());
  pick(film("Exit.mkv", Args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2"} +
                            kTone + Args{"-map", "0", "-map", "1", "-c:v", "libx264", "-c:a", "aac"}));
  std::promise<void> running;
  bool sent = false;
  harness_.emitter.set_listener([&](const EmittedEvent& event) {
    // Later picture events pass straight through. Setting the promise a second time would throw.
    if (sent || event.payload["stage"] != "picture") return;
    sent = true;
    // The import holds here until the stop has moved its counter on.
    const JobTicket ticket = jobs_->join(kImportJob);
    running.set_value();
    // Bounds the wait, so a stop that fails to cancel the job ends in a failed check and not in a
    // hang.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ticket.stale() &&
           std::chrono::steady_clock::now() < patience) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Shared with the callback, so the promise lives until the reply has been delivered, whichever
  // side finishes first.
  auto replied = std::make_shared<std::promise<Reply>>();
  auto reply = replied->get_future();
  // Returns without waiting for the reply, unlike invoke, so the test can stop the harness while
  // the import runs.
  harness_.start({"import_video", Json{{"choice", Json{{"bed", 0}}}}},
                 [replied](Reply r) { replied->set_value(std::move(r)); });
  // Waits until the import is inside the picture stage; an earlier stop could come before there
  // was anything to cancel.
  ASSERT_EQ(running.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(harness_.stop());
  EXPECT_EQ(reply_json(reply.get()), parse(R"({"err":{"code":"cancelled"}})"));
  EXPECT_TRUE(testing::folder_names(library_).empty());
}

TEST_F(FilmImport, TheCommittedImportAnswersItsIdEvenWhenThePickCannotBeCleared) {
  start(test::real_ffmpeg());
  pick(film("Keep.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "libx264"}));
  harness_.emitter.set_listener([&](const EmittedEvent& event) {
    if (event.payload["stage"] != "finish") return;
    try {
      // The exception destroys the guard while the stack unwinds, the way a failing holder gives
      // up the lock. The project is already complete by then, so the import has to answer its id
      // and not an error about the pick.
      auto lock = picked_->pick.lock().value();
      throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
  });
  const Json reply = import(Json::object());
  ASSERT_TRUE(reply.contains("ok")) << reply;
  // The id is the film's file name without its extension, in lower case.
  EXPECT_EQ(reply["ok"]["id"], "keep");
  EXPECT_EQ(testing::folder_names(library_), std::set<std::string>{"keep"});
}

// A stand-in tool: it records each argument list, describes every input as a 2-second
// 25 fps film with one sound and one subtitle stream, lists 50 frames, fails every
// pipeline test, and fails a proxy run that converts subtitles.
constexpr std::string_view kStandIn = R"(
printf '%s\n' "$@" '--' >> "$LOG"
case "$*" in
  *framecrc*) printf '#tb 0: 1/25\n'; i=0; while [ $i -lt 50 ]; do echo "0, $i, $i, 1, 10, 0x0"; i=$((i+1)); done; exit 0;;
  *'-frames:v 24'*) exit 1;;
  *'-c:s'*) echo 'Subtitle encoding failed' >&2; exit 1;;
  *'-progress'*) for a in "$@"; do last="$a"; case "$a" in *picture.mp4) : > "$a";; esac; done
     printf 'frame=50\nout_time_us=2000000\nprogress=end\n'; exit 0;;
esac
cat >&2 <<'END'
Input #0, matroska,webm, from 'x':
  Duration: 00:00:02.00, start: 0.000000, bitrate: 1 kb/s
  Stream #0:0: Video: h264 (High), yuv420p(progressive), 64x48, 25 fps, 25 tbr, 1k tbn
  Stream #0:1(eng): Audio: aac (LC), 48000 Hz, stereo, fltp (default)
  Stream #0:2(ukr): Subtitle: subrip
END
)";

TEST_F(FilmImport, AFailedRunDropsTheSubtitlesAndRunsAgain) {
  const fs::path log = scratch_ / "args.log";
  // The script takes the first pattern that matches. A proxy run with -c:s therefore fails before
  // the -progress branch, and the repeated run without it reaches that branch, which leaves an
  // empty picture.mp4 and reports 50 frames.
  start(scratch_.script("ffmpeg", "LOG='" + log.string() + "'\n" + std::string(kStandIn)));
  scratch_.write("films/Film.srt", "1\n00:00:00,000 --> 00:00:01,000\nBeside the film\n");
  // The contents do not matter, since the tool describes every input in the same way.
  const fs::path made = scratch_.write("films/Film.mkv", "stand-in");
  pick(made);
  // The subtitle stream inside the film and the file beside it.
  ASSERT_EQ(held()->subtitles.size(), 2u);
  // Has to exist before the import to catch the warning it writes.
  testing::CapturedDiagnostics diagnostics;
  const Json reply = import(Json{{"bed", 0}, {"subtitle", 1}});
  ASSERT_TRUE(reply.contains("ok")) << reply;
  EXPECT_EQ(reply["ok"]["script"]["format"], "srt");
  // The first run's failure is not the answer, but it is not lost.
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_TRUE(diagnostics.lines()[0].starts_with(
      "dubdesk::picture warning: keeping the subtitles failed, importing without them: "
      "ffmpeg.failed"))
      << diagnostics.lines()[0];

  // The argument lists of the proxy runs, in order.
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> current;
  std::istringstream lines(scratch_.read("args.log"));
  // The log has one argument per line and a line with -- after each run. Arguments gather in
  // current until that line, and the list is kept if it holds -progress, which sets the proxy runs
  // apart from probes, frame lists and pipeline tests.
  for (std::string line; std::getline(lines, line);) {
    if (line != "--") {
      current.push_back(line);
      continue;
    }
    if (std::find(current.begin(), current.end(), "-progress") != current.end()) runs.push_back(current);
    current.clear();
  }
  ASSERT_EQ(runs.size(), 2u);
  const auto subtitle_args = [](const std::vector<std::string>& run) {
    std::vector<std::string> found;
    // Looks at pairs, so it stops one before the end. Written as i + 1 < size, the condition also
    // holds up for an empty run, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      if (run[i] == "-c:s" || (run[i] == "-map" && run[i + 1].starts_with("0:s:"))) {
        found.push_back(run[i] + " " + run[i + 1]);
      }
    }
    return found;
  };
  EXPECT_EQ(subtitle_args(runs[0]), (std::vector<std::string>{"-map 0:s:0", "-c:s srt"}));
  EXPECT_TRUE(subtitle_args(runs[1]).empty());
  // Apart from the subtitle outputs the second run is the first.
  const auto picture = [](const std::vector<std::string>& run) {
    // Takes the arguments up to and including the picture's path. One with that ending must be
    // present, because end + 1 steps past it.
    const auto end = std::find_if(run.begin(), run.end(),
                                  [](const std::string& a) { return a.ends_with("picture.mp4"); });
    return std::vector<std::string>(run.begin(), end + 1);
  };
  EXPECT_EQ(picture(runs[0]), picture(runs[1]));

  const fs::path project = library_ / reply["ok"]["id"].get<std::string>();
  const Json tracks = read_json(project / "subtitles" / "index.json")["tracks"];
  // The stream inside the film is gone from the index, while the file beside it never went through
  // the failed run and is kept.
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]["file"], true);
  EXPECT_EQ(testing::folder_names(project / "subtitles"), (std::set<std::string>{"Film.srt", "index.json"}));
}

}  // namespace
}  // namespace dubdesk
