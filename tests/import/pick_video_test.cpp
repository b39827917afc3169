// Picking a film: the accepted files, the probe's checks and the summary, through the
// dispatcher with a scripted dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json/reader.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "import/commands.hpp"
#include "import/pick_video.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

// A stand-in tool that prints a probe summary with the given duration.
fs::path summary_tool(const ScratchFolder& scratch, std::string_view duration) {
  // The text goes to the error output and the script exits with 1, as ffmpeg does when it is given
  // an input and no output. The duration is part of the script's name, so tools with different
  // durations can sit in one scratch folder. The quotes around END stop the shell from expanding
  // anything in the summary.
  return scratch.script(
      "ffmpeg-" + std::string(duration),
      "cat >&2 <<'END'\nInput #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\n  Duration: " +
          std::string(duration) +
          ", start: 0.000000, bitrate: 1 kb/s\n"
          "  Stream #0:0(und): Video: h264 (High), yuv420p, 320x240, 25 fps, 25 tbr, 12800 tbn\n"
          "  Stream #0:1(eng): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp (default)\n"
          "    Metadata:\n      title           : Main\n"
          "  Stream #0:2(ukr): Subtitle: mov_text (tx3g / 0x67337874)\n"
          "END\nexit 1");
}

// Only the last extension counts, in any letter case: "clip.mp4.srt" is a script, not a film.
// ".mp4" is refused because std::filesystem takes a leading dot as part of the stem, which leaves
// no extension.
TEST(PickVideo, FilmExtensions) {
  struct Case {
    std::string path;
    bool film;
  };
  // The last path holds a byte that is not valid UTF-8 and has to give false instead of an
  // exception. Its "4" is written as \x34 because a plain 4 after \xff would be read as one more
  // hex digit of the same escape.
  for (const Case& c : std::vector<Case>{{"a/clip.MP4", true}, {"clip.mov", true},
                                         {"x.Mkv", true}, {"x.m4v", true}, {"x.webm", true},
                                         {"x.avi", true}, {"clip.mpg", false}, {"clip", false},
                                         {"clip.mp4.srt", false}, {".mp4", false},
                                         {"bad.\xff\x34", false}}) {
    EXPECT_EQ(is_video_file(c.path), c.film) << c.path;
  }
}

// A test calls start() once before any pick, since it installs the commands and hands over the
// state they look up. The fixture and the application share picked_, so held() shows what the
// command stored.
class PickVideoCommand : public ::testing::Test {
 protected:
  // The tool is a Result, so a test can also pass an error and see when the command reports it.
  void start(Result<fs::path> tool) {
    install_import(table_);
    harness_.state().manage(testing::folder_studio(scratch_.path(), std::move(tool)));
    harness_.state().manage(picked_);
  }
  // The answer has to be queued before the command runs, because the scripted dialog replies from
  // it during the call.
  Json pick(const fs::path& answer) {
    harness_.dialogs.answer(answer);
    return reply_json(harness_.invoke("pick_video", Json{{"title", "Choose a film"}}));
  }
  // The shared pointer is copied out and the lock ends with this expression, so a later command
  // can take the lock again while the test still holds the film.
  std::shared_ptr<PickedFilm> held() { return *picked_->pick.lock().value(); }

  // Members are built in this order and destroyed in reverse: the harness takes a pointer to
  // table_, so the table has to come before it, and the folder outlives everything that uses its
  // files.
  ScratchFolder scratch_;
  std::shared_ptr<PickedVideo> picked_ = std::make_shared<PickedVideo>();
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

TEST_F(PickVideoCommand, SummaryOfARealFilmAndItsScripts) {
  const fs::path tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  start(tool);
  // Both names match Clip.mkv by their stem without regard to case, one of them with an extra
  // ".uk" part. The sub.srt written below lies in the same folder but has another stem, so it must
  // appear only as the stream muxed into the film.
  scratch_.write("Clip.srt", "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
  scratch_.write("clip.uk.vtt", "WEBVTT\n");
  const fs::path film = scratch_ / "Clip.mkv";
  scratch_.write("sub.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
  // The -map order fixes the stream order as picture, sound, subtitle, and the metadata options
  // give the language and title that the summary is expected to repeat.
  ASSERT_TRUE(FfmpegRun(tool, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                "-i", (scratch_ / "sub.srt").string(), "-map", "0", "-map", "1",
                                "-map", "2", "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main",
                                "-metadata:s:s:0", "language=ukr", "-c:v", "libx264",
                                "-c:a", "aac", "-c:s", "srt", film.string()}).run());
  const Json reply = pick(film);
  ASSERT_TRUE(reply.contains("ok")) << reply;
  Json summary = reply["ok"];
  // The container's length can differ slightly from two seconds through the audio coder's frames,
  // so it is checked with a margin and then removed, which lets the rest be compared exactly.
  EXPECT_NEAR(summary["duration"].get<double>(), 2.0, 0.1);
  summary.erase("duration");
  // Embedded subtitles come first with "file" false, then the scripts beside the film. The
  // language stays null for clip.uk.vtt, as its name is not read for one.
  EXPECT_EQ(summary, parse(R"({"name":"Clip.mkv","width":160,"height":120,"fps":25.0,
      "audio":[{"codec":"aac","rate":44100,"layout":"mono","language":"eng","title":"Main","default":false}],
      "subtitles":[{"label":"subrip","language":"ukr","title":null,"file":false},
                   {"label":"Clip.srt","language":null,"title":null,"file":true},
                   {"label":"clip.uk.vtt","language":null,"title":null,"file":true}]})"));
  const auto film_held = held();
  ASSERT_TRUE(film_held);
  EXPECT_EQ(film_held->path, film);
  // The list stays empty until the tracks are measured. Picking alone fills in no language, not
  // even the "eng" from the stream's tags.
  EXPECT_TRUE(film_held->languages.lock().value()->empty());
  const auto request = harness_.dialogs.requests().at(0);
  EXPECT_EQ(request.title, "Choose a film");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "MP4, MOV, MKV, M4V, WEBM, AVI");
  EXPECT_EQ(request.filters[0].extensions,
            (std::vector<std::string>{"mp4", "mov", "mkv", "m4v", "webm", "avi"}));
}

// ffmpeg prints the input's name inside its summary, so a name with line breaks can add lines that
// look like streams. If the parser took them, the size would be 4000x3000 and there would be two
// audio tracks instead of one.
TEST_F(PickVideoCommand, LinesInTheFilmsNameAreNoPartOfItsSummary) {
  const fs::path tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  start(tool);
  const std::string name =
      "Clip\n  Stream #0:0: Video: h264 (High), yuv420p, 4000x3000, 60 fps, 60 tbr\n"
      "  Stream #0:1: Audio: aac (LC), 48000 Hz, 7.1, fltp\n.mp4";
  const fs::path made = scratch_ / "made.mp4";
  ASSERT_TRUE(FfmpegRun(tool, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                                "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v",
                                "libx264", "-c:a", "aac", made.string()}).run());
  fs::rename(made, scratch_ / name);
  const Json reply = pick(scratch_ / name);
  ASSERT_TRUE(reply.contains("ok")) << reply;
  const Json& summary = reply["ok"];
  EXPECT_EQ(summary["name"], name);
  EXPECT_EQ(summary["width"], 160);
  EXPECT_EQ(summary["height"], 120);
  EXPECT_EQ(summary["fps"], 25.0);
  ASSERT_EQ(summary["audio"].size(), 1u) << summary;
  EXPECT_EQ(summary["audio"][0]["layout"], "mono");
}

// After every refusal or cancel the held pointer must still equal the first one. This compares
// identity, so storing a fresh but equal film would fail as well.
TEST_F(PickVideoCommand, FailuresAndCancelKeepTheEarlierPick) {
  start(summary_tool(scratch_, "04:00:00.00"));
  const fs::path film = scratch_.write("first.mp4", "not read by the stand-in");
  ASSERT_TRUE(pick(film).contains("ok"));
  const auto first = held();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->probe.duration, 14400.0);

  // A folder with a film's extension passes a check of the name alone, so this case needs the
  // check for a regular file.
  fs::create_directories(scratch_ / "folder.mp4");
  const std::string not_video =
      R"({"err":{"code":"import.notVideo","params":{"extensions":"mp4, mov, mkv, m4v, webm, avi"}}})";
  struct Case {
    std::string name;
    std::optional<fs::path> answer;  // none: the dialog is cancelled
    std::string reply;
  };
  for (const Case& c : std::vector<Case>{
           {"cancelled", std::nullopt, R"({"ok":null})"},
           {"mpg", scratch_.write("clip.mpg", "x"), not_video},
           {"no extension", scratch_.write("clip", "x"), not_video},
           {"missing", scratch_ / "gone.mp4", not_video},
           {"a folder", scratch_ / "folder.mp4", not_video},
       }) {
    SCOPED_TRACE(c.name);
    // With no answer queued the dialog counts as cancelled, and the command replies null, not an
    // error.
    if (c.answer) harness_.dialogs.answer(*c.answer);
    EXPECT_EQ(reply_json(harness_.invoke("pick_video", Json{{"title", "Film"}})), parse(c.reply));
    EXPECT_EQ(held(), first);
  }
  // The tab makes the title invalid, and the title is checked before the dialog opens. The first
  // pick and the five cases account for the six requests below.
  EXPECT_EQ(reply_json(harness_.invoke("pick_video", Json{{"title", "a\tb"}})),
            parse(R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})"));
  EXPECT_EQ(harness_.dialogs.requests().size(), 6u);  // no dialog for the bad title
}

TEST(PickVideo, DurationBounds) {
  const ScratchFolder scratch;
  const fs::path film = scratch.write("film.mp4", "x");
  struct Case {
    std::string duration;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{"04:00:00.00", true}, {"04:00:00.04", false},
                                         {"00:00:00.00", false}, {"00:00:00.01", true}}) {
    SCOPED_TRACE(c.duration);
    const auto film_picked = inspect_video(summary_tool(scratch, c.duration), film);
    if (c.accepted) {
      ASSERT_TRUE(film_picked);
      // The number held is the position among the subtitle streams: the summary's only one is
      // stream 0:2, yet its value is 0. No script lies beside the film, so the list has just this
      // entry.
      ASSERT_EQ((*film_picked)->subtitles.size(), 1u);
      EXPECT_EQ(std::get<std::size_t>((*film_picked)->subtitles[0]), 0u);
    } else {
      ASSERT_FALSE(film_picked);
      EXPECT_EQ(film_picked.error().code, ErrorCode::ImportDuration);
    }
  }
}

// The tool's error is kept in the studio and does not stop the dialog. A cancel therefore still
// answers null, and the error appears only once a film has been chosen.
TEST_F(PickVideoCommand, AMissingToolIsReportedAfterTheDialog) {
  start(Unexpected(error_new(ErrorCode::FfmpegMissing).with_string("path", "/opt/ffmpeg")));
  EXPECT_EQ(reply_json(harness_.invoke("pick_video", Json{{"title", "Film"}})),
            parse(R"({"ok":null})"));
  EXPECT_EQ(pick(scratch_.write("a.mp4", "x")),
            parse(R"({"err":{"code":"ffmpeg.missing","params":{"path":"/opt/ffmpeg"}}})"));
}

}  // namespace
}  // namespace dubdesk
