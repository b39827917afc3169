// The streams' own starts: the prober's listing read, merged into a probe, and taken from
// a stand-in prober and the real one.
#include "ffmpeg/stream_starts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/process/scratch_folder.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/media_files.hpp"

namespace dubdesk {
namespace {

using test::ScratchFolder;

TEST(StreamStarts, ReadsTheProbersListing) {
  struct Case {
    std::string name;
    std::string text;
    StreamStarts expected;
  };
  // Every audio line keeps its place in the list, with an empty entry when its start is unknown,
  // because starts are later matched to sounds by position. Dropping the four unreadable ones in
  // the third case would move 0.5 from the fifth sound to the first. For the picture, the first
  // video line that is not cover art counts.
  const std::vector<Case> cases = {
      {"picture and two sounds",
       "stream|codec_type=video|start_time=0.041000|disposition:attached_pic=0\r\n"
       "stream|codec_type=audio|start_time=0.250000|disposition:attached_pic=0\n"
       "stream|codec_type=audio|start_time=-0.100000|disposition:attached_pic=0\n",
       {.video = 0.041, .audio = {0.25, -0.1}}},
      {"cover art first, then the picture; a second picture is not looked at",
       "stream|codec_type=video|start_time=5.000000|disposition:attached_pic=1\n"
       "stream|codec_type=video|start_time=1.500000|disposition:attached_pic=0\n"
       "stream|codec_type=video|start_time=2.000000|disposition:attached_pic=0\n",
       {.video = 1.5, .audio = {}}},
      {"unknown, unreadable and infinite starts are none, in their places",
       "stream|codec_type=audio|start_time=N/A|disposition:attached_pic=0\n"
       "stream|codec_type=audio|start_time=inf|disposition:attached_pic=0\n"
       "stream|codec_type=audio|start_time=nan\n"
       "stream|codec_type=audio|disposition:attached_pic=0\n"
       "stream|codec_type=audio|start_time=0.5\n",
       {.video = std::nullopt, .audio = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.5}}},
      {"subtitles and other lines do not count; keys are whole",
       "stream|codec_type=subtitle|start_time=3.000000\n"
       "noise|codec_type=audio|start_time=1\n"
       "stream|xcodec_type=audio|codec_type=audio|start_time_x=9|start_time=2\n"
       "stream|codec_type=video|start_time=0.000000\n",
       {.video = 0.0, .audio = {2.0}}},
      {"an empty listing", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_stream_starts(c.text), c.expected) << c.name;
  }
}

TEST(StreamStarts, FillOnlyWhatTheSummaryLacks) {
  // The first sound already has a start and the other two have none, so the merge below meets both
  // a value to keep and gaps to fill.
  Probe probe{.start = 0.5, .video_start = 0.5};
  probe.audio = {ProbeAudio{.codec = "aac", .start = 0.75}, ProbeAudio{.codec = "ac3"},
                 ProbeAudio{.codec = "flac"}};
  // The listed picture start replaces 0.5 with 0.54. The first sound keeps its own 0.75 over the
  // listed 0.9, the second takes 0.6, the third stays unknown, and the fourth entry has no sound
  // to go to, so it must not add one.
  add_stream_starts(probe, {.video = 0.54, .audio = {0.9, 0.6, std::nullopt, 4.0}});
  EXPECT_EQ(probe.video_start, 0.54);
  EXPECT_EQ(probe.start, 0.5);
  EXPECT_EQ(probe.audio.size(), 3u);
  EXPECT_EQ(probe.audio[0].start, 0.75);
  EXPECT_EQ(probe.audio[1].start, 0.6);
  EXPECT_EQ(probe.audio[2].start, std::nullopt);

  // No picture start listed: the summary's stands.
  add_stream_starts(probe, {.video = std::nullopt, .audio = {}});
  EXPECT_EQ(probe.video_start, 0.54);
}

// Only the first sound states its own start here. The picture's line has none, so without a prober
// the picture is expected at the file's 0.1, and the second sound stays unknown.
constexpr std::string_view kSummary =
    "  Duration: 00:00:02.00, start: 0.100000, bitrate: 80 kb/s\n"
    "  Stream #0:0: Video: h264, yuv420p, 64x36, 25 fps, 25 tbr\n"
    "  Stream #0:1: Audio: aac, 48000 Hz, stereo, fltp, start 0.300000\n"
    "  Stream #0:2: Audio: ac3, 48000 Hz, 5.1(side), fltp\n";

// The prober beside the tool is asked about the very file, by the same descriptor name; one
// that fails or is missing leaves the summary's starts.
TEST(StreamStarts, TheProbeTakesThemFromTheProberBesideTheTool) {
  struct Case {
    std::string name;
    std::string prober;  // the stand-in's script; empty for none
    double video_start;
    std::optional<double> second_audio;
  };
  // The answering prober also lists 0.9 for the first sound, which must lose to the summary's 0.3.
  // The failing one prints a well-formed start before exiting with 1, so the expected 0.1 shows
  // that output is dropped when the exit code is not zero.
  const std::vector<Case> cases = {
      {"prober answers",
       "printf 'stream|codec_type=video|start_time=0.140000|disposition:attached_pic=0\\n"
       "stream|codec_type=audio|start_time=0.900000|disposition:attached_pic=0\\n"
       "stream|codec_type=audio|start_time=0.350000|disposition:attached_pic=0\\n'",
       0.14, 0.35},
      {"prober fails",
       "printf 'stream|codec_type=video|start_time=0.140000\\n'; exit 1", 0.1, std::nullopt},
      {"no prober", "", 0.1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps a prober script from an earlier case from standing beside
    // the tool in the last one.
    const ScratchFolder scratch;
    const auto tool = scratch.script(
        "ffmpeg", "cat >&2 <<'END'\n" + std::string(kSummary) + "END");
    if (!c.prober.empty()) {
      // The script notes its arguments one to a line, then copies the file named by the eleventh,
      // the one after -i, while it runs. The braces matter: the shell would read $11 as the first
      // argument followed by a 1. Adding or removing an option before the input moves this index.
      scratch.script("ffprobe", "printf '%s\\n' \"$@\" > '" + (scratch / "args").string() +
                                    "'\ncat \"${11}\" > '" + (scratch / "seen").string() + "'\n" +
                                    c.prober);
    }
    const auto film = scratch.write("film.mkv", "film bytes");
    const auto probe = probe_media(tool, film);
    ASSERT_TRUE(probe) << error_text(probe.error());
    EXPECT_EQ(probe->start, 0.1);
    EXPECT_EQ(probe->video_start, c.video_start);
    ASSERT_EQ(probe->audio.size(), 2u);
    EXPECT_EQ(probe->audio[0].start, 0.3);
    EXPECT_EQ(probe->audio[1].start, c.second_audio);
    // Without a prober nothing wrote the args and seen files that the checks below read.
    if (c.prober.empty()) continue;
    // The path names the test's own process, so the prober opens the descriptor that the probe
    // holds. The number after fd/ can vary, which is why only the beginning is compared.
    const std::string before =
        "-hide_banner\n-loglevel\nerror\n-show_entries\n"
        "stream=codec_type,start_time:stream_disposition=attached_pic\n-of\ncompact\n"
        "-protocol_whitelist\nfile,pipe\n-i\n/proc/" + std::to_string(::getpid()) + "/fd/";
    EXPECT_TRUE(scratch.read("args").starts_with(before)) << scratch.read("args");
    EXPECT_EQ(scratch.read("seen"), "film bytes");
  }
}

// Films made with their sound late or early: the probe sees the offset the summary does
// not show.
TEST(StreamStarts, TheRealProbeSeesTheSoundsOffset) {
  const std::filesystem::path tool = test::real_ffmpeg();
  const ScratchFolder scratch;
  // The zero offset is the control: sound that starts with the picture must not be reported as
  // shifted.
  for (const double offset : {0.25, 0.0}) {
    SCOPED_TRACE(offset);
    testing::make_offset_film(tool, scratch / "film.mp4", 1, offset);
    const auto probe = probe_media(tool, scratch / "film.mp4");
    ASSERT_TRUE(probe) << error_text(probe.error());
    ASSERT_EQ(probe->audio.size(), 1u);
    // The start is optional, so it is checked before it is read. The comparison below uses the
    // distance between sound and picture, which a shift common to both does not change; for 0.25
    // it accepts about 0.228 to 0.272.
    ASSERT_TRUE(probe->audio[0].start);
    // The encoder's priming (1024 frames) comes off a late start.
    EXPECT_NEAR(*probe->audio[0].start - probe->video_start, offset, 1024.0 / 48000 + 0.001);
  }
  testing::make_offset_film(tool, scratch / "film.mkv", 1, -0.1);
  const auto early = probe_media(tool, scratch / "film.mkv");
  ASSERT_TRUE(early) << error_text(early.error());
  ASSERT_TRUE(early->audio[0].start);
  // The bound is one-sided: the sound must lead the picture by more than 90 ms of the 100 asked
  // for, and a longer lead passes too.
  EXPECT_LT(*early->audio[0].start - early->video_start, -0.09);
}

}  // namespace
}  // namespace dubdesk
