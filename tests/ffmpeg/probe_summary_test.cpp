/*
 * Checks how the text summary that ffmpeg prints about a media file is turned into a Probe, or
 * into an error when no usable picture is found. Summaries come from fixture files or are joined
 * from short lists of lines, and both kinds pass through one helper that compares the result with
 * an expected Probe or error code. The expected values are built from small factories whose unset
 * fields keep their defaults, so a field that is filled unexpectedly fails as well. The language
 * of a stream is also tested directly, apart from the full parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "ffmpeg/probe.hpp"

namespace dubdesk {
namespace {

using Expected = std::variant<Probe, ErrorCode>;

// The folder is found from the path of this source file, so the source tree must be reachable when
// the test runs. A missing file throws, because empty text could pass for a summary without
// streams, which is the error the cover art row expects. Binary mode keeps line endings as stored.
std::string fixture(const std::string& name) {
  const auto file = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Start times, stream lists and timecode stay at their defaults, and callers set them afterwards
// where a case needs them.
Probe picture(double duration, std::uint32_t width, std::uint32_t height, double fps, double tbr) {
  return Probe{.duration = duration, .width = width, .height = height, .fps = fps, .tbr = tbr};
}

// An empty layout stands for a stream that names none, while a missing rate is nullopt. Title and
// start are not parameters and are set on the result.
ProbeAudio audio(std::string codec, std::optional<std::uint32_t> rate, std::string layout,
                 std::optional<std::string> language = {}, bool is_default = false) {
  return ProbeAudio{.codec = std::move(codec),
                    .rate = rate,
                    .layout = std::move(layout),
                    .language = std::move(language),
                    .is_default = is_default};
}

// A failed ASSERT returns from this helper only, so the loops that call it go on to their next
// case. The name in each message tells which case failed.
void expect_reads(const std::string& name, const std::string& text, const Expected& expected) {
  const Result<Probe> read = parse_probe_summary(text);
  if (const auto* code = std::get_if<ErrorCode>(&expected)) {
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), error_new(*code)) << name;
    return;
  }
  ASSERT_TRUE(read) << name << ": " << error_text(read.error());
  const Probe& want = std::get<Probe>(expected);
  // Fields are compared one by one so that a failure shows which differs; a new Probe field needs
  // its own line here or goes unchecked. Doubles are compared exactly, since the parsed decimals
  // should equal the literals.
  EXPECT_EQ(read->duration, want.duration) << name;
  EXPECT_EQ(read->start, want.start) << name;
  EXPECT_EQ(read->video_start, want.video_start) << name;
  EXPECT_EQ(read->width, want.width) << name;
  EXPECT_EQ(read->height, want.height) << name;
  EXPECT_EQ(read->fps, want.fps) << name;
  EXPECT_EQ(read->tbr, want.tbr) << name;
  EXPECT_EQ(read->audio, want.audio) << name;
  EXPECT_EQ(read->subtitles, want.subtitles) << name;
  EXPECT_EQ(read->timecode, want.timecode) << name;
}

TEST(ProbeSummary, ReadsTheToolsOwnSummaries) {
  struct Case {
    std::string file;
    Expected expected;
  };
  Probe mp4 = picture(4.0, 320, 240, 25, 25);
  mp4.audio = {audio("aac", 48000, "stereo", "eng", true), audio("aac", 44100, "mono", "ukr")};
  mp4.subtitles = {{.index = 0, .codec = "mov_text", .language = "eng"}};

  Probe mkv = picture(4.03, 640, 360, 23.98, 23.98);
  mkv.audio = {audio("aac", 48000, "5.1", "eng")};
  mkv.audio[0].title = "Surround";
  // dvd_subtitle (1) and dvb_subtitle (3) are pictures: no entries, but they are counted.
  mkv.subtitles = {{.index = 0, .codec = "subrip", .language = "ukr", .title = "Dialogue"},
                   {.index = 2, .codec = "ass", .title = "Signs"}};

  Probe mov = picture(3.0, 720, 576, 25, 25);
  mov.audio = {audio("pcm_s24le", 48000, "stereo", "fra", true)};
  mov.timecode = "10:00:00:00";

  Probe avi = picture(3.0, 320, 240, 29.97, 29.97);
  avi.audio = {audio("pcm_s16le", 44100, "stereo")};

  const std::vector<Case> cases = {
      {"film-mp4.txt", mp4},
      {"film-mkv.txt", mkv},
      {"film-mov.txt", mov},
      {"film-avi.txt", avi},
      {"cover-m4a.txt", ErrorCode::MediaNoVideo},  // only cover art
      {"covered-mp4.txt", picture(2.0, 320, 240, 25, 25)},
  };
  for (const Case& c : cases) expect_reads(c.file, fixture(c.file), c.expected);
}

TEST(ProbeSummary, FollowsTheLineGrammar) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    Expected expected;
  };
  const std::string video = "  Stream #0:0: Video: h264, yuv420p, 640x360, 25 fps, 25 tbr, 1k tbn";
  // Takes the probe by value, so changing it for one row leaves `plain` intact for the others.
  const auto with = [](Probe probe, auto&& change) {
    change(probe);
    return probe;
  };
  const Probe plain = picture(0, 640, 360, 25, 25);

  // A duration needs three fields: 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5, while 02:03.5 counts
  // as none and stays 0. If only one of fps and tbr can be read, it serves for both; "24 tbr
  // (default)" is not readable, so tbr becomes 23.98. The first video stream that is not an
  // attached picture decides, so half a size there is an error even with a good stream after it.
  const std::vector<Case> cases = {
      {"duration and start",
       {"  Duration: 01:02:03.50, start: 1.500000, bitrate: 900 kb/s", video},
       with(picture(3723.5, 640, 360, 25, 25), [](Probe& p) { p.start = p.video_start = 1.5; })},
      {"no duration", {"  Duration: N/A, start: 0.000000, bitrate: N/A", video}, plain},
      {"a duration of two fields", {"  Duration: 02:03.5, start: x", video}, plain},
      {"fps and tbr",
       {"Stream #0:0(und): Video: h264 (High), yuv420p, 1920x1080 [SAR 1:1 DAR 16:9], 23.98 fps, "
        "24 tbr"},
       picture(0, 1920, 1080, 23.98, 24)},
      {"tbr followed by default",
       {"Stream #0:0: Video: h264, yuv420p, 1920x1080, 23.98 fps, 24 tbr (default)"},
       picture(0, 1920, 1080, 23.98, 23.98)},
      {"tbr only", {"Stream #0:0: Video: h264, 720x576, 25 tbr"}, picture(0, 720, 576, 25, 25)},
      {"tbr in thousands", {"Stream #0:0: Video: h264, 720x576, 1k tbr"},
       picture(0, 720, 576, 1000, 1000)},
      {"an unreadable fps falls back to tbr", {"Stream #0:0: Video: h264, 720x576, x fps, 30 tbr"},
       picture(0, 720, 576, 30, 30)},
      {"no frame rate", {"Stream #0:0: Video: h264, 720x576"}, ErrorCode::MediaNoVideo},
      {"a zero frame rate", {"Stream #0:0: Video: h264, 720x576, 0 fps"}, ErrorCode::MediaNoVideo},
      {"half a size", {"Stream #0:0: Video: h264, 1920x, axb, 25 fps", video},
       ErrorCode::MediaNoVideo},
      {"cover art first",
       {"Stream #0:0: Video: png, 64x64, 90k tbr (attached pic)", video}, plain},
      {"no streams", {"  Duration: 00:00:01.00, start: 0.000000"}, ErrorCode::MediaNoVideo},
      {"stream starts",
       {"  Duration: 00:00:10.00, start: 0.500000",
        "Stream #0:0: Video: h264, 640x360, 25 fps, 25 tbr, start 2.500000",
        "Stream #0:1: Audio: aac, 48000 Hz, stereo, start 0.100000"},
       with(picture(10, 640, 360, 25, 25),
            [](Probe& p) {
              p.start = 0.5;
              // The stream's own start wins over that of the file. Without one, the file's start
              // is used, as in the first row, where both are 1.5.
              p.video_start = 2.5;
              p.audio = {audio("aac", 48000, "stereo")};
              p.audio[0].start = 0.1;
            })},
      {"audio streams",
       {video, "Stream #0:1(eng): Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s (default)",
        "Stream #0:2: Audio: pcm_s16le, 44100 Hz, 2 channels, s16, 1411 kb/s",
        "Stream #0:3[0x4](ENG): Audio: ac3, abc Hz, 5.1(side)", "Stream #0:4(und): Audio: opus",
        "Stream #0:5(english): Audio: mp3, 44100 Hz"},
       with(plain,
            [](Probe& p) {
              // Languages are lowercased, and "und" or a word such as "english" gives none. An
              // unreadable rate does not stop the layout after it from being read, and a bit rate
              // is not taken for a layout.
              p.audio = {audio("aac", 48000, "stereo", "eng", true),
                         audio("pcm_s16le", 44100, "2 channels"),
                         audio("ac3", std::nullopt, "5.1(side)", "eng"), audio("opus", std::nullopt, ""),
                         audio("mp3", 44100, "")};
            })},
      {"subtitle streams",
       {video, "Stream #0:1(eng): Subtitle: subrip", "Stream #0:2: Subtitle: hdmv_pgs_subtitle",
        "Stream #0:3(fre): Subtitle: ass (default)", "Stream #0:4: Subtitle: webvtt, 0 kb/s"},
       with(plain,
            [](Probe& p) {
              // The index counts subtitle streams from zero, including picture ones that get no
              // entry, so "ass" is 2 after hdmv_pgs_subtitle took 1.
              p.subtitles = {{.index = 0, .codec = "subrip", .language = "eng"},
                             {.index = 2, .codec = "ass", .language = "fre"},
                             {.index = 3, .codec = "webvtt"}};
            })},
      {"titles",
       {"title : The film", video, "title : Picture", "Stream #0:1: Audio: aac, 48000 Hz, mono",
        "title : First", "title : Second", "Stream #0:2: Subtitle: srt", "  title   :  Words  ",
        "Stream #0:3: Subtitle: dvd_subtitle", "title : Nobody's"},
       with(plain,
            [](Probe& p) {
              // A title belongs to the stream above it, and the last one wins. Titles of the file,
              // the picture or a skipped subtitle are dropped and must not land on a neighbouring
              // stream.
              p.audio = {audio("aac", 48000, "mono")};
              p.audio[0].title = "Second";
              p.subtitles = {{.index = 0, .codec = "srt", .title = "Words"}};
            })},
      {"timecodes",
       {"timecode : 01:00:00:00", video, "  timecode        : 02:00:00:00"},
       with(plain, [](Probe& p) { p.timecode = "01:00:00:00"; })},
      {"carriage returns and indents",
       {"  Duration: 00:00:02.00, start: 0.000000\r", "    " + video + "  \r"},
       picture(2, 640, 360, 25, 25)},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : c.lines) text += line + "\n";
    expect_reads(c.name, text, c.expected);
  }
}

TEST(ProbeSummary, TakesTheLanguageFromTheLastParentheses) {
  struct Case {
    std::string head;
    std::optional<std::string> language;
  };
  const std::vector<Case> cases = {
      {"Stream #0:1[0x2](eng)", "eng"}, {"Stream #0:1(ENG)", "eng"}, {"Stream #0:1(uk)", "uk"},
      {"Stream #0:1(und)", std::nullopt}, {"Stream #0:1", std::nullopt},
      {"Stream #0:1(e)", std::nullopt}, {"Stream #0:1(engl)", std::nullopt},
      {"Stream #0:1(e1g)", std::nullopt}, {"Stream #0:1(eng) x", std::nullopt},
      {"Stream #0:1(x)(deu)", "deu"},
  };
  for (const Case& c : cases) {
    // The second argument is where the head ends, and the parentheses must close right there, so
    // "(eng) x" gives nothing. Only two or three letters count as a language.
    const std::string line = c.head + ": Audio: aac";
    EXPECT_EQ(stream_language(line, c.head.size()), c.language) << c.head;
  }
}

}  // namespace
}  // namespace dubdesk
