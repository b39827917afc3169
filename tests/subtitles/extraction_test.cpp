// The subtitle commands through the dispatcher: extraction from a real film, the ways a
// project names its film, cancelling a running extraction, and tracks read as scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/files.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "picture/films.hpp"
#include "project_fixture.hpp"
#include "script/last_script.hpp"
#include "subtitles/commands.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::reply_json;

// Sends the subtitle commands through a dispatcher that knows no others, on projects in a
// temporary library, and compares the JSON replies and the folders left behind. The first test
// runs the real ffmpeg, the second names a tool that does not exist so that the choice of film can
// be told from the error, and the third uses a shell script that runs until it is killed. An
// extraction that succeeds leaves a "subtitles" folder in the project. The working folder
// ".subtitles-next" must be gone after success, failure and cancelling alike.
CommandTable subtitle_table() {
  CommandTable table;
  install_subtitles(table);
  return table;
}

// Binary mode keeps line endings as they are for exact comparisons. A file that cannot be opened
// reads as an empty text.
std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Json original_json(const std::string& path) { return Json{{"path", path}}; }

TEST(SubtitleCommands, ExtractsARealFilmsTracksOnce) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  const CommandTable table = subtitle_table();
  test::Library library(tool, table);
  const fs::path films = library.temp / "films";
  library.temp.write(films / "cues.srt", test::kSubripText);
  const fs::path film = test::make_subtitled_film(tool, films / "film.mkv", films / "cues.srt");
  // This file lies beside the film and begins with the film's name, so extraction lists it after
  // the film's own track, marked as a file.
  library.temp.write(films / "film.en.srt", "1\n00:00:00,000 --> 00:00:01,000\nBeside\n");
  const fs::path project = library.project("p1", "video", "{\"fps\": 25.0}\n");
  ASSERT_TRUE(write_json_pretty(project / "original.json", original_json(film.string())));

  auto& harness = library.harness;
  // Before extraction the list is empty and the film can be extracted; afterwards the same command
  // gives the tracks and extractable turns false.
  EXPECT_EQ(reply_json(harness.invoke("project_subtitles", {{"id", "p1"}})),
            Json::parse(R"({"ok": {"tracks": [], "extractable": true}})"));
  const Json tracks = Json::parse(R"([
      {"name": "track-1.eng.srt", "label": "subrip", "language": "eng", "title": null, "file": false},
      {"name": "film.en.srt", "label": "film.en.srt", "language": null, "title": null, "file": true}])");
  const Json done = Json{{"ok", Json{{"tracks", tracks}, {"extractable", false}}}};
  EXPECT_EQ(reply_json(harness.invoke("extract_subtitles", {{"id", "p1"}})), done);
  EXPECT_NE(read_all(project / "subtitles" / "track-1.eng.srt").find("Good night."), std::string::npos);
  // The file from beside the film is copied unchanged, not converted.
  EXPECT_EQ(read_all(project / "subtitles" / "film.en.srt"), read_all(films / "film.en.srt"));
  EXPECT_FALSE(fs::exists(project / ".subtitles-next"));
  const auto events = harness.emitter.events();
  // The number of events in between depends on how often ffmpeg reports, so only the first, at
  // 0.0, and the last, at 1.0, are compared.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().payload,
            Json::parse(R"({"project": "p1", "kind": "subtitles", "stage": "subtitles", "done": 0.0})"));
  EXPECT_EQ(events.back().payload,
            Json::parse(R"({"project": "p1", "kind": "subtitles", "stage": "subtitles", "done": 1.0})"));

  // Once there is an index it is only read.
  harness.emitter.clear();
  // Without the film a second extraction could not succeed, so the same reply with no progress
  // events must come from the index.
  fs::remove(film);
  EXPECT_EQ(reply_json(harness.invoke("extract_subtitles", {{"id", "p1"}})), done);
  EXPECT_EQ(reply_json(harness.invoke("project_subtitles", {{"id", "p1"}})), done);
  EXPECT_TRUE(harness.emitter.events().empty());

  // A track becomes a script; only listed tracks are read.
  library.temp.write(project / "subtitles" / "stray.srt", test::kSubripText);
  harness.state().manage(std::make_shared<LastScript>());
  const auto script = reply_json(harness.invoke("subtitle_script", {{"id", "p1"}, {"name", "track-1.eng.srt"}}));
  ASSERT_TRUE(script.contains("ok")) << script.dump();
  EXPECT_EQ(script["ok"]["name"], "track-1.eng.srt");
  EXPECT_NE(script.dump().find("Good night."), std::string::npos);
  // The cases also fix the order of the checks. A name with a slash is refused as a bad request
  // before any lookup, and when both the id and the name are bad, the id is the one reported.
  const struct {
    Json args;
    Json reply;
  } refusals[] = {
      {{{"id", "p1"}, {"name", "stray.srt"}}, Json::parse(R"({"err": {"code": "subtitles.unknown"}})")},
      {{{"id", "p1"}, {"name", "x/track-1.eng.srt"}},
       Json::parse(R"({"err": {"code": "request.invalid", "params": {"detail": "a subtitles name is a file name"}}})")},
      {{{"id", "NOPE"}, {"name", "x/y"}},
       Json::parse(R"({"err": {"code": "request.invalid", "params": {"detail": "bad project id"}}})")},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(reply_json(harness.invoke("subtitle_script", r.args)), r.reply) << r.args.dump();
  }
}

TEST(SubtitleCommands, OpensOnlyAFilmThatIsALocalFile) {
  const CommandTable table = subtitle_table();
  test::Library library("/nonexistent/ffmpeg", table);
  const fs::path film = library.temp / "films" / "film.mkv";
  library.temp.write(film, "a film");
  const fs::path fifo = library.temp / "films" / "pipe.mkv";
  // Opening a pipe to read blocks until something writes to it, so code that opened this one
  // before checking its type would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string name;
    std::string kind;
    std::string film_json;
    // When empty, no original.json is written, and the film can be found only through the source
    // in film.json.
    std::optional<std::string> original;
    bool linked = false;  // the film lies in the project's "source"
    bool extractable;
  };
  // A film counts when it is a regular file named by an absolute path, or one under the project's
  // "source" folder. "source/../film.json" begins with the right folder but leads back out of it.
  // The last case names a film that exists, and the project's kind alone rules it out.
  const std::vector<Case> cases = {
      {"recorded absolute path", "video", "{}", film.string(), false, true},
      {"linked in source", "video", R"({"source": "source/film.mkv"})", std::nullopt, true, true},
      {"link escaping source", "video", R"({"source": "source/../film.json"})", std::nullopt, false, false},
      // names the film from the working folder, but a document's path must stand alone
      {"relative path", "video", "{}", fs::relative(film).string(), false, false},
      {"address", "video", "{}", "http://127.0.0.1:9/film.mkv", false, false},
      {"protocol prefix", "video", "{}", "file:" + film.string(), false, false},
      {"a pipe", "video", "{}", fifo.string(), false, false},
      {"a folder", "video", "{}", film.parent_path().string(), false, false},
      {"missing file", "video", "{}", (library.temp / "gone.mkv").string(), false, false},
      {"not a film project", "audio", "{}", film.string(), false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ids run from p0 to p9, so no case sees another's files.
    const std::string id = "p" + std::to_string(n++);
    const fs::path project = library.project(id, c.kind, c.film_json);
    if (c.original) ASSERT_TRUE(write_json_pretty(project / "original.json", original_json(*c.original)));
    if (c.linked) library.temp.write(project / "source" / "film.mkv", "a film");
    EXPECT_EQ(reply_json(library.harness.invoke("project_subtitles", {{"id", id}})),
              (Json{{"ok", Json{{"tracks", Json::array()}, {"extractable", c.extractable}}}}));
    // A film that may be opened reaches the tool (missing here); any other is no original.
    EXPECT_EQ(reply_json(library.harness.invoke("extract_subtitles", {{"id", id}}))["err"]["code"],
              c.extractable ? "ffmpeg.spawn" : "import.noOriginal");
    EXPECT_FALSE(fs::exists(project / ".subtitles-next"));
  }
}

TEST(SubtitleCommands, CancelStopsTheRunAndKeepsTheOldFolder) {
  const test::ScratchFolder scratch;
  // Found from this source file's own path, so the test needs the source tree at run time.
  const auto summary = fs::path(__FILE__).parent_path().parent_path() / "ffmpeg" / "fixtures" / "film-mkv.txt";
  // Describes the film like the real tool; the extraction run records its arguments and
  // reports progress until it is killed.
  const auto tool = scratch.script(
      "ffmpeg", "case \" $* \" in *\" -progress \"*) printf '%s\\n' \"$@\" > '" +
                    (scratch / "args").string() +
                    "'; while :; do printf 'out_time_us=1000000\\nprogress=continue\\n'; sleep 0.05; "
                    "done;; *) cat '" + summary.string() + "' >&2;; esac");
  const CommandTable table = subtitle_table();
  test::Library library(tool, table);
  const fs::path film = library.temp / "films" / "film.mkv";
  library.temp.write(film, "a film");
  const fs::path project = library.project("p1", "video", "{}");
  ASSERT_TRUE(write_json_pretty(project / "original.json", original_json(film.string())));
  // Stands for an interrupted earlier run; it must be gone by the time the tool is running, or old
  // tracks could mix with new ones.
  library.temp.write(project / ".subtitles-next" / "leftover.srt", "old run");

  // The reply arrives while this thread is polling and cancelling, so it is handed over through a
  // promise, which has to outlive the callback.
  std::promise<Reply> settled;
  library.harness.start({"extract_subtitles", {{"id", "p1"}}},
                        [&](Reply reply) { settled.set_value(std::move(reply)); });
  // Waits at most 500 times 10 ms, 5 seconds, for the tool to record its arguments. Cancelling any
  // earlier could come before the process exists and would not test stopping it.
  for (int i = 0; i < 500 && !fs::exists(scratch / "args"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(scratch / "args"));
  EXPECT_FALSE(fs::exists(project / ".subtitles-next" / "leftover.srt"));
  // The cancel command has its own reply, null for success; the extraction it stops answers
  // separately with "cancelled".
  EXPECT_EQ(reply_json(library.harness.invoke("extract_subtitles_cancel")), Json::parse(R"({"ok": null})"));
  auto reply = settled.get_future();
  // The limit makes a run that does not stop fail here instead of blocking in get.
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reply_json(reply.get()), Json::parse(R"({"err": {"code": "cancelled"}})"));
  EXPECT_FALSE(fs::exists(project / ".subtitles-next"));
  // The cancelled run must not leave a finished folder, since later calls would take its index as
  // complete.
  EXPECT_FALSE(fs::exists(project / "subtitles"));
  const std::string args = read_all(scratch / "args");
  // Searching for the lines as one text checks their order too. ffmpeg applies options to the file
  // that follows them, so the protocol list has to come before -i to bind the input.
  EXPECT_NE(args.find("-protocol_whitelist\nfile,pipe\n-i\n" + film.string() + "\n-map\n0:s:0\n-c:s\nsrt\n"),
            std::string::npos)
      << args;
  // Subtitle streams count from 0, so 0:s:2 is the third one; it is written as ass, while the
  // first becomes srt.
  EXPECT_NE(args.find("-map\n0:s:2\n-c:s\nass\n-output_ts_offset\n-0.000000\n"), std::string::npos) << args;
}

}  // namespace
}  // namespace dubdesk
