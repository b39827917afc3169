// The demo project built from a stand-in pack: two builds through the command-line harness
// and what they hold, the refusals before any folder, cancellations by import_cancel and by
// imports, a build beside a project creation, a pack on another disk and a pack whose
// digests are not published.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.hpp"
#include "core/json/reader.hpp"
#include "demo_pack.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "import/demo_script.hpp"
#include "stems/bed_source.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"
#include "support/temp_folder.hpp"
#include "support/test_catalogue.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::folder_names;
using testing::InvokeHarness;
using testing::reply_json;

using testing::read_bytes;

Json json_file(const fs::path& file) { return parse(read_bytes(file)); }

// The shell command's standard output; standard error is discarded.
std::string run_output(const std::string& command) {
  std::string out;
  // The exit status is not passed on: a command that fails shows itself only by empty or short
  // output, which the caller then fails to parse or match.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// DUBDESK_BIN_DIR wins when it is set; otherwise the harness is expected in the folder of the
// running test binary, which Linux gives through /proc/self/exe.
fs::path invoke_tool() {
  if (const char* dir = std::getenv("DUBDESK_BIN_DIR")) return fs::path(dir) / "dubdesk-invoke";
  return fs::read_symlink("/proc/self/exe").parent_path() / "dubdesk-invoke";
}

// ffprobe's view of the first audio stream: {"codec_name", "bit_rate", "sample_rate", …}.
Json audio_stream(const fs::path& file) {
  // ffprobe is looked up on the PATH here, not beside tool_. The selection a:0 leaves one entry in
  // "streams", and at(0) throws when the file has no audio.
  const Json probed = parse(run_output("ffprobe -v error -select_streams a:0 -show_entries "
                                       "stream=codec_name,bit_rate,sample_rate -of json " +
                                       quoted(file)));
  return probed.at("streams").at(0);
}

// The expected window of each script line, in line order. Windows rise and do not overlap, but
// some touch: 168, 432 and 504 each end one line and begin the next. Read as frames at the
// script's 24 fps, the last end, 600, is 25 s, inside the 27 s film.
const std::vector<std::array<int, 2>> kWindows = {{72, 108},  {120, 168}, {168, 252},
                                                  {259, 336}, {348, 384}, {408, 432},
                                                  {432, 504}, {504, 528}, {533, 600}};
// Runs parallel to kWindows: entry i is the role of line L(i+1), so both lists need the same nine
// entries.
const std::vector<std::string> kRoles = {"R1", "R2", "R2", "R1", "R2", "R2", "R2", "R2", "R1"};

// The library of one studio and its data folder, the models folder in it by default.
class DemoProject : public ::testing::Test {
 protected:
  // Fills settings_ in memory only. The file is written later, by studio() or by the test itself,
  // which leaves a test time to change a setting such as the models folder.
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    fs::create_directories(library_);
    settings_["library"] = library_.string();
    testing::make_demo_pack(tool_, models_);
  }

  void write_settings() const { dir_.write(data_ / "settings.json", compact(settings_)); }

  // A studio set up as the program sets itself up, finding its tool on `search`.
  std::unique_ptr<InvokeHarness> studio(const std::string& search, const Json& catalogue) {
    // Written before setup_app runs, so that the data folder already holds what the test has put
    // into settings_.
    write_settings();
    auto harness = std::make_unique<InvokeHarness>();
    SetupOptions options;
    options.data_folder = data_;
    // The tests never create this app folder, so no ffmpeg lies beside the executable and the
    // search path decides whether a tool is found. The refusal for a missing tool names the path
    // in this folder.
    options.executable = dir_ / "app" / "dubdesk";
    options.search_path = search;
    options.catalogue = testing::catalogue_from_json(catalogue).value();
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(setup_app(harness->app(), options));
    return harness;
  }

  std::string real_search() const { return tool_.parent_path().string(); }

  // An ffmpeg on the search path that holds the run making "picture.mp4" while the file
  // "hold" exists (taking it away and making "held"), so a test can act meanwhile. The held
  // run reports progress that moves nowhere for a minute; a cancelled build kills it.
  std::string holding_search() const {
    const fs::path bin = dir_ / "holding";
    fs::create_directories(bin);
    // The script looks through its arguments for a path ending in /picture.mp4. If "hold" exists
    // it removes that file before it makes "held", so the hold works once: when a test sees
    // "held", the next run for a picture already goes through. The held run prints progress 1200
    // times at 0.05 s, about 60 s, then exits. Every other run is replaced by the real tool with
    // its arguments unchanged.
    std::ofstream script(bin / "ffmpeg");
    script << "#!/bin/sh\nfor arg; do\n  case \"$arg\" in\n    */picture.mp4)\n"
           << "      if [ -e " << quoted(dir_ / "hold") << " ]; then\n"
           << "        rm -f " << quoted(dir_ / "hold") << "; : > " << quoted(dir_ / "held")
           << "\n        for i in $(seq 1200); do echo progress=continue; sleep 0.05; done; exit 0"
           << "\n      fi;;\n  esac\ndone\nexec " << quoted(tool_)
           << " \"$@\"\n";
    // Closing flushes the whole script to disk before anything can run it. The permissions follow
    // because a file made by ofstream has no execute bit.
    script.close();
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    return bin.string();
  }

  // Arms the script for one run, so call it before starting the build. The old "held" goes first,
  // or wait_held would return at once on the mark of an earlier build.
  void hold() const {
    fs::remove(dir_ / "held");
    dir_.write(dir_ / "hold", "");
  }

  // Waits until the held run has started.
  void wait_held() const {
    // Polls every 10 ms up to 6000 times, so it gives up after about a minute.
    for (int i = 0; i < 6000 && !fs::exists(dir_ / "held"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(dir_ / "held")) << "the build never reached its picture";
  }

  // Starts the call; its reply as the harness prints it.
  static std::future<Json> start(InvokeHarness& harness, testing::ShellCall call) {
    // A promise cannot be copied, so the callback shares it by pointer; that also keeps it alive
    // after this function returns. The callback may run only once, as a second set_value throws.
    // If it is dropped without a reply, get() throws a broken promise instead of waiting forever.
    auto replied = std::make_shared<std::promise<Json>>();
    auto reply = replied->get_future();
    harness.start(std::move(call), [replied](Reply r) { replied->set_value(reply_json(r)); });
    return reply;
  }

  // Declared first, because the paths below are initialised from it in declaration order.
  testing::TempFolder dir_;
  fs::path tool_;
  fs::path data_ = dir_ / "data";
  fs::path models_ = data_ / "models";
  fs::path library_ = dir_ / "library";
  Json settings_ = Json::object();
};

// Runs the separate harness program on a script of five calls, then reads the finished project
// from disk. The second create_demo must take a new id, "tears-of-steel-2", and leave the first
// project in place.
TEST_F(DemoProject, TwoBuildsThroughTheCommandLineGiveTwoReadyProjects) {
  write_settings();
  dir_.write(dir_ / "catalogue.json", compact(testing::demo_catalogue(models_)));
  dir_.write(dir_ / "script.txt",
             "create_demo\ncreate_demo\nopen_project {\"id\":\"tears-of-steel\"}\n"
             "separation_state {\"id\":\"tears-of-steel\"}\n"
             "separation_state {\"id\":\"tears-of-steel-2\"}\n");
  const std::string before = testing::folder_fingerprint(models_);
  const std::string out = run_output(quoted(invoke_tool()) + " --events --data " + quoted(data_) +
                                     " --catalogue " + quoted(dir_ / "catalogue.json") +
                                     " --script " + quoted(dir_ / "script.txt"));

  // Keyed by the "line" number of each reply, which is the script's line from 1 to 5. With
  // --events the output mixes in event lines, told apart by their "event" key.
  std::map<int, Json> replies;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const Json value = parse(line);
    if (value.contains("event")) {
      EXPECT_NE(value["event"], "job") << line;
    } else {
      replies[value.at("line").get<int>()] = value;
    }
  }
  // Has to stop the test on a wrong count: operator[] on the map below would otherwise insert
  // empty replies for missing lines.
  ASSERT_EQ(replies.size(), 5u) << out;
  EXPECT_EQ(replies[1], parse(R"({"line":1,"ok":"tears-of-steel"})"));
  EXPECT_EQ(replies[2], parse(R"({"line":2,"ok":"tears-of-steel-2"})"));
  ASSERT_TRUE(replies[3].contains("ok")) << replies[3];
  EXPECT_EQ(replies[3]["ok"]["script"]["lines"].size(), 9u);
  EXPECT_EQ(replies[4], parse(R"({"line":4,"ok":"ready"})"));
  EXPECT_EQ(replies[5], parse(R"({"line":5,"ok":"ready"})"));
  EXPECT_EQ(folder_names(library_), (std::set<std::string>{"tears-of-steel", "tears-of-steel-2"}));
  EXPECT_EQ(testing::folder_fingerprint(models_), before);

  const fs::path project = library_ / "tears-of-steel";
  const Json script = json_file(project / "script.json");
  EXPECT_EQ(read_bytes(project / "script.json").back(), '\n');
  EXPECT_EQ(script["title"], "Tears of Steel");
  EXPECT_EQ(script["fps"], 24);
  EXPECT_EQ(script["roles"], parse(R"([{"id":"R1","name":"Celia"},{"id":"R2","name":"Thom"}])"));
  ASSERT_EQ(script["lines"].size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    const Json& line = script["lines"][i];
    SCOPED_TRACE(i);
    // Collected into a list and not a set, so the order in which the keys are written is checked
    // as well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : line.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "text", "source", "window", "roleId"}));
    EXPECT_EQ(line["id"], "L" + std::to_string(i + 1));
    EXPECT_EQ(line["window"], Json::array({kWindows[i][0], kWindows[i][1]}));
    EXPECT_EQ(line["roleId"], kRoles[i]);
    EXPECT_FALSE(line["text"].get<std::string>().empty());
    EXPECT_EQ(line["source"], line["text"]);
  }

  const std::map<std::string, std::string> copies = {
      {"stems/original-voice.flac", "tears-of-steel-voice.flac"},
      {"stems/original-music.flac", "tears-of-steel-music.flac"},
      {"stems/original-effects.flac", "tears-of-steel-effects.flac"},
      {"ATTRIBUTION.txt", "tears-of-steel-ATTRIBUTION.txt"}};
  for (const auto& [target, pack_file] : copies) {
    EXPECT_EQ(read_bytes(project / target), read_bytes(models_ / pack_file)) << target;
  }
  EXPECT_EQ(folder_names(project / "stems"),
            (std::set<std::string>{"original.json", "original-voice.flac", "original-music.flac",
                                   "original-effects.flac"}));

  // The record: keyed by the film's file name, so the commit's move left it current.
  const Json record = json_file(project / "stems" / "original.json");
  // The expected length comes from the duration probed in the built picture, not from the nominal
  // 27 s, since encoding may shift it slightly. At exactly 27 s it would be 27 × 48000 = 1296000
  // samples.
  const Probe picture = probe_media(tool_, project / "picture.mp4").value();
  EXPECT_EQ(record, (Json{{"v", 1},
                          {"source", bed_source_key(project / "source" / "tears-of-steel-demo.mp4", 0)},
                          {"model", testing::file_sha256(models_ / "tears-of-steel-voice.flac")},
                          {"length", std::llround(picture.duration * 48000)}}));
  EXPECT_TRUE(record["source"].get<std::string>().starts_with("tears-of-steel-demo.mp4:0:"));
  EXPECT_NEAR(picture.duration, 27, 0.1);

  const Json reference = audio_stream(project / "reference.m4a");
  EXPECT_EQ(reference["codec_name"], "aac");
  // ffprobe writes bit_rate as a string, hence stod. The measured average may lie between 172000
  // and 212000.
  EXPECT_NEAR(std::stod(reference["bit_rate"].get<std::string>()), 192000, 20000) << reference;

  const Json film = json_file(project / "film.json");
  std::vector<std::string> keys;
  for (const auto& [key, value] : film.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"source", "fps", "rate", "timecode", "vfr", "frames",
                                            "width", "height", "aspect", "proxy", "masterGainDb",
                                            "voiceLufs", "voiceLevelSet", "bedLufs", "hasBed",
                                            "bedTrack", "reference", "spoken", "ai", "built"}));
  EXPECT_EQ(film["reference"], true);
  EXPECT_EQ(film["spoken"], "en");
  EXPECT_EQ(film["source"], "source/tears-of-steel-demo.mp4");
  EXPECT_EQ(film["bedTrack"], 0);

  const Json record_of_project = json_file(project / "project.json");
  EXPECT_EQ(record_of_project["id"], "tears-of-steel");
  EXPECT_EQ(record_of_project["title"], "Tears of Steel");
  EXPECT_EQ(record_of_project["kind"], "video");
  EXPECT_EQ(record_of_project["source"], "tears-of-steel-demo.mp4");
  EXPECT_EQ(record_of_project["credit"], std::string(kDemoCredit));
  EXPECT_EQ(json_file(library_ / "tears-of-steel-2" / "project.json")["id"], "tears-of-steel-2");
}

// Refused before any folder is made: the library stays empty, the models folder as it was.
TEST_F(DemoProject, AMissingOrShortPackFileOrNoToolIsRefusedBeforeAnyFolder) {
  struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& models)> change;
    bool tool;
    Json answer;
  };
  // Each case starts from the same pack, the one the table describes.
  const fs::path pack = dir_ / "pack";
  // Moves the pack aside, so models_ does not exist until a case copies it back.
  fs::rename(models_, pack);
  // Computed once from the whole pack, before any case changes a file, so the shortened text no
  // longer has the size and digest listed here.
  const Json catalogue = testing::demo_catalogue(pack);
  const std::vector<RefusalCase> cases = {
      {"a pack file missing", [](const fs::path& m) { fs::remove(m / "tears-of-steel-effects.flac"); },
       true, parse(R"({"err":{"code":"auto.modelMissing"}})")},
      {"a pack file one byte short",
       [](const fs::path& m) {
         const fs::path text = m / "tears-of-steel-ATTRIBUTION.txt";
         fs::resize_file(text, fs::file_size(text) - 1);
       },
       true, parse(R"({"err":{"code":"auto.modelMissing"}})")},
      {"no tool", nullptr, false,
       Json{{"err", {{"code", "ffmpeg.missing"}, {"params", {{"path", (dir_ / "app" / "ffmpeg").string()}}}}}}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(models_);
    // The copy is not recursive, which is enough because the pack has no subfolders.
    fs::copy(pack, models_);
    if (c.change) c.change(models_);
    // Taken anew for each case and after its change: copying gives the files new modification
    // times, so a fingerprint of the pack itself would not match.
    const std::string before = testing::folder_fingerprint(models_);
    const fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    auto harness = studio(c.tool ? real_search() : empty.string(), catalogue);
    EXPECT_EQ(reply_json(harness->invoke("create_demo")), c.answer);
    EXPECT_TRUE(folder_names(library_).empty());
    EXPECT_EQ(testing::folder_fingerprint(models_), before);
  }
}

// Each block holds one build in the middle of its picture, lets a second call interrupt it and
// checks which of the two survives in the library. The order is the same throughout: hold, start,
// wait_held, then the interrupting call, so the interruption meets a build that is really running.
TEST_F(DemoProject, ACancelOrAnImportMeanwhileStopsTheBuildAndADemoStopsAnImport) {
  const fs::path video = dir_ / "films" / "Harbour.mp4";
  testing::make_picture(tool_, video, true);
  const std::string before = testing::folder_fingerprint(models_);
  const std::string search = holding_search();
  const Json cancelled = parse(R"({"err":{"code":"cancelled"}})");
  const Json bed = Json{{"choice", Json{{"bed", 0}}}};

  {
    SCOPED_TRACE("import_cancel");
    auto harness = studio(search, testing::demo_catalogue(models_));
    hold();
    auto demo = start(*harness, {"create_demo"});
    wait_held();
    EXPECT_EQ(reply_json(harness->invoke("import_cancel")), parse(R"({"ok":null})"));
    EXPECT_EQ(demo.get(), cancelled);
    // Checked right after the reply, so the staging folder must be gone by the time the cancelled
    // build answers.
    EXPECT_TRUE(folder_names(library_).empty());
  }
  {
    SCOPED_TRACE("a film import started meanwhile");
    auto harness = studio(search, testing::demo_catalogue(models_));
    hold();
    auto demo = start(*harness, {"create_demo"});
    wait_held();
    harness->dialogs.answer(video);
    ASSERT_TRUE(reply_json(harness->invoke("pick_video", Json{{"title", "Video"}})).contains("ok"));
    // The demo's run has used up the hold, so the import's own picture goes to the real tool and
    // the import can finish.
    const Json imported = reply_json(harness->invoke("import_video", bed));
    EXPECT_EQ(demo.get(), cancelled);
    EXPECT_EQ(imported["ok"]["id"], "harbour") << imported;
    EXPECT_EQ(folder_names(library_), std::set<std::string>{"harbour"});
    // Empties the library for the next block, which compares its whole content.
    fs::remove_all(library_ / "harbour");
  }
  {
    SCOPED_TRACE("a demo started during a film import");
    auto harness = studio(search, testing::demo_catalogue(models_));
    harness->dialogs.answer(video);
    ASSERT_TRUE(reply_json(harness->invoke("pick_video", Json{{"title", "Video"}})).contains("ok"));
    // Armed only after the pick, just before the import, so that the import's picture is the run
    // held.
    hold();
    auto import = start(*harness, {"import_video", bed});
    wait_held();
    EXPECT_EQ(reply_json(harness->invoke("create_demo")), parse(R"({"ok":"tears-of-steel"})"));
    EXPECT_EQ(import.get(), cancelled);
    EXPECT_EQ(folder_names(library_), std::set<std::string>{"tears-of-steel"});
  }
  EXPECT_EQ(testing::folder_fingerprint(models_), before);
}

// Builds started in the same second each get a staging folder of their own.
TEST_F(DemoProject, ABuildBesideAProjectCreationKeepsToItsOwnFolder) {
  // Uses the real tool without a hold, so both builds truly run side by side.
  auto harness = studio(real_search(), testing::demo_catalogue(models_));
  auto demo = start(*harness, {"create_demo"});
  // The other build starts as soon as the demo's staging folder stands.
  for (int i = 0; i < 6000; ++i) {
    const auto names = folder_names(library_);
    // The names are sorted and "." comes before letters, so a staging folder is the first entry.
    // If the loop never sees one it ends after at least 6 s, and the checks below still run.
    if (!names.empty() && names.begin()->starts_with(".import-")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const Json created = reply_json(harness->invoke(
      "create_project", Json{{"title", "Radio play"}, {"seconds", 60}, {"fromScript", false}, {"dialog", ""}}));
  EXPECT_EQ(created, parse(R"({"ok":"radio-play"})"));
  EXPECT_EQ(demo.get(), parse(R"({"ok":"tears-of-steel"})"));
  EXPECT_EQ(folder_names(library_), (std::set<std::string>{"radio-play", "tears-of-steel"}));
  // The exact set of names shows that nothing of the demo, such as its stems or picture, landed in
  // the other project.
  EXPECT_EQ(folder_names(library_ / "radio-play"),
            (std::set<std::string>{"film.json", "project.json", "script.json", "session.json"}));
  EXPECT_EQ(json_file(library_ / "tears-of-steel" / "script.json")["lines"].size(), 9u);
  EXPECT_EQ(json_file(library_ / "radio-play" / "project.json")["id"], "radio-play");
}

// A models folder on another file system: the film cannot be linked and is copied.
TEST_F(DemoProject, APackOnAnotherDiskIsCopiedAndStaysWhereItIs) {
  struct stat shm {}, here {};
  // Equal device numbers mean both folders share a file system, where linking would work and the
  // copy would not be tested.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(library_.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system to hold the models";
  }
  // The temp folder's name is added so that each run has its own folder in the shared /dev/shm.
  const fs::path elsewhere = fs::path("/dev/shm") / ("demo-models-" + dir_.path().filename().string());
  fs::create_directories(elsewhere);
  for (const char* name : testing::kDemoPackFiles) fs::copy_file(models_ / name, elsewhere / name);
  // Must be set before studio() is called, since that writes the settings file.
  settings_["models"] = elsewhere.string();
  const std::string before = testing::folder_fingerprint(elsewhere);
  {
    auto harness = studio(real_search(), testing::demo_catalogue(elsewhere));
    EXPECT_EQ(reply_json(harness->invoke("create_demo")), parse(R"({"ok":"tears-of-steel"})"));
  }
  const fs::path kept = library_ / "tears-of-steel" / "source" / "tears-of-steel-demo.mp4";
  EXPECT_EQ(read_bytes(kept), read_bytes(elsewhere / "tears-of-steel-demo.mp4"));
  // A count of one means the film has no second name anywhere, so it is a copy and not a link.
  EXPECT_EQ(fs::hard_link_count(kept), 1u);
  EXPECT_EQ(testing::folder_fingerprint(elsewhere), before);
  // This folder lies outside dir_, so the test removes it itself.
  fs::remove_all(elsewhere);
}

// A pack whose digests are not published yet: the demo is built, but its stems claim no
// known model, so they do not count as separated.
// A voice stem whose digest the catalogue lacks names the stems by the file's own digest:
// they are ready while the models folder holds that file, stale once it holds another.
TEST_F(DemoProject, AnUnpublishedVoiceDigestNamesTheStemsByTheFile) {
  // With false the catalogue lists 64 zeros for every digest, while the sizes stay the real ones.
  auto harness = studio(real_search(), testing::demo_catalogue(models_, false));
  EXPECT_EQ(reply_json(harness->invoke("create_demo")), parse(R"({"ok":"tears-of-steel"})"));
  const fs::path project = library_ / "tears-of-steel";
  const fs::path voice = models_ / "tears-of-steel-voice.flac";
  // The record holds the digest computed from the voice file, not the zeros from the catalogue.
  EXPECT_EQ(json_file(project / "stems" / "original.json")["model"], testing::file_sha256(voice));
  EXPECT_EQ(reply_json(harness->invoke("separation_state", Json{{"id", "tears-of-steel"}})),
            parse(R"({"ok":"ready"})"));
  std::string bytes = read_bytes(voice);
  // Flips the lowest bit of the middle byte: the size stays the same and only the digest changes,
  // so a comparison by size could not tell the files apart.
  bytes[bytes.size() / 2] ^= 1;
  // The unnamed stream is closed at the end of this statement, so the changed file is complete on
  // disk before the next call reads it.
  std::ofstream(voice, std::ios::binary | std::ios::trunc) << bytes;
  // Nothing in the project has changed since the "ready" answer; the new voice file in the models
  // folder alone turns it stale.
  EXPECT_EQ(reply_json(harness->invoke("separation_state", Json{{"id", "tears-of-steel"}})),
            parse(R"({"ok":"stale"})"));
}

}  // namespace
}  // namespace dubdesk
