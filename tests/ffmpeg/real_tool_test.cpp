// The run builder and the probe against the real tool, on media the tests make with its
// lavfi sources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg/filter_forms.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/tool_errors.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "tool_fixture.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;

class RealTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tool.empty()) << "no ffmpeg on PATH"; }

  void make(const Args& args) const {
    Args all = {"-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    const auto made = FfmpegRun(tool, all).in_folder(scratch.path()).run();
    ASSERT_TRUE(made) << error_text(made.error());
  }

  // One segment of a PGS subtitle stream: type, 90 kHz time, payload.
  static std::string pgs_segment(std::uint8_t type, std::uint32_t time, const std::string& payload) {
    std::string out = "PG";
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(time >> shift);
    out += std::string(4, '\0');
    out += static_cast<char>(type);
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size());
    return out + payload;
  }

  // A 2x2 picture from 1 s to 3 s: the smallest bitmap subtitle the tool converts.
  void write_bitmap_subtitles() const {
    using namespace std::string_literals;
    const std::string shown = "\x01\x40\x00\xf0\x10\x00\x00\x80\x00\x00\x01\x00\x00\x00\x00\x00\x10\x00\x10"s;
    const std::string window = "\x01\x00\x00\x10\x00\x10\x00\x02\x00\x02"s;
    const std::string palette = "\x00\x00\x01\xff\x80\x80\xff"s;
    const std::string object =
        "\x00\x00\x00\xc0\x00\x00\x0c\x00\x02\x00\x02\x01\x01\x00\x00\x01\x01\x00\x00"s;
    const std::string cleared = "\x01\x40\x00\xf0\x10\x00\x01\x00\x00\x00\x00"s;
    scratch.write("subs.sup", pgs_segment(0x16, 90000, shown) + pgs_segment(0x17, 90000, window) +
                                  pgs_segment(0x14, 90000, palette) +
                                  pgs_segment(0x15, 90000, object) + pgs_segment(0x80, 90000, "") +
                                  pgs_segment(0x16, 270000, cleared) +
                                  pgs_segment(0x17, 270000, window) + pgs_segment(0x80, 270000, ""));
  }

  const std::filesystem::path tool = test::real_ffmpeg();
  const test::ScratchFolder scratch;
};

TEST_F(RealTool, ProbesAFilmWithTextAndBitmapSubtitles) {
  write_bitmap_subtitles();
  scratch.write("subs.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
  make({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
        "sine=f=440:sample_rate=44100:duration=2", "-i", "subs.srt", "-fix_sub_duration", "-i",
        "subs.sup", "-i", "subs.srt", "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map",
        "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
        "-ac", "2", "-c:s:0", "srt", "-c:s:1", "dvdsub", "-c:s:2", "ass", "-metadata:s:a:0",
        "language=ukr", "-metadata:s:s:0", "language=eng", "-metadata:s:s:2", "title=Signs",
        "film.mkv"});
  const auto probe = probe_media(tool, scratch / "film.mkv");
  ASSERT_TRUE(probe) << error_text(probe.error());
  EXPECT_EQ(probe->width, 320u);
  EXPECT_EQ(probe->height, 240u);
  EXPECT_EQ(probe->fps, 25.0);
  EXPECT_NEAR(probe->duration, 2.0, 0.1);
  ASSERT_EQ(probe->audio.size(), 1u);
  EXPECT_EQ(probe->audio[0].codec, "aac");
  EXPECT_EQ(probe->audio[0].rate, 44100u);
  EXPECT_EQ(probe->audio[0].layout, "stereo");
  EXPECT_EQ(probe->audio[0].language, "ukr");
  EXPECT_EQ(probe->subtitles,
            (std::vector<ProbeSubtitle>{{.index = 0, .codec = "subrip", .language = "eng", .title = {}},
                                        {.index = 2, .codec = "ass", .language = {}, .title = "Signs"}}));

  const auto missing = probe_media(tool, scratch / "missing.mkv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), error_new(ErrorCode::MediaNoVideo));

  // A name from a document may spell another protocol that would reach the same file; the
  // probe reads plain files only.
  const auto wrapped =
      probe_media(tool, "subfile,,start,0,end,0,,:" + (scratch / "film.mkv").string());
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error(), error_new(ErrorCode::MediaNoVideo));
}

TEST_F(RealTool, ReportsProgressAndCounters) {
  std::vector<double> reports;
  const auto stats =
      FfmpegRun(tool, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f",
                       "lavfi", "-i", "sine=f=1000:sample_rate=48000:duration=2", "-af",
                       "volume=-6dB," + loudness_meter_filter().text(), "-f", "null", "-"})
          .run_progress(ProgressShare{"mix", 2.0},
                        progress_share([&](std::string_view, double p) { reports.push_back(p); },
                                       0.1, 0.9));
  ASSERT_TRUE(stats) << error_text(stats.error());
  EXPECT_EQ(stats->frames, 50u);
  EXPECT_EQ(stats->dup, 0u);
  EXPECT_EQ(stats->drop, 0u);
  ASSERT_TRUE(stats->lufs);
  EXPECT_NEAR(*stats->lufs, -3.0 - 18.06 - 6.0, 0.5);  // a 1/8 amplitude sine, 6 dB down
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_GE(reports[i], 0.1);
    EXPECT_LE(reports[i], 0.9);
    if (i > 0) EXPECT_GE(reports[i], reports[i - 1]);
  }
  EXPECT_NEAR(reports.back(), 0.9, 0.05);

  const auto failed = FfmpegRun(tool, {"-i", (scratch / "missing.wav").string(), "-f", "null", "-"})
                          .run_progress(ProgressShare{"", 1}, [](std::string_view, double) {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FfmpegFailed);
  EXPECT_NE(failed.error().params.value("detail", "").find("No such file or directory"),
            std::string::npos)
      << error_text(failed.error());
}

// The processes whose parent is this test and whose name is the tool's.
std::vector<pid_t> tool_children() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid …": the name may hold blanks and parentheses.
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "ffmpeg") {
      found.push_back(std::stoi(line.substr(0, open)));
    }
  }
  return found;
}

TEST_F(RealTool, CancelEndsALongRunAtOnce) {
  // Read at its own pace, the source takes ten minutes: a run that answers "cancelled"
  // ended because the cancel was heard, not because the tool finished, and a cancel that
  // went unheard would end with the tool's success (or the suite's time-out) instead.
  const Args args = {"-re", "-f", "lavfi", "-i", "sine=duration=600", "-f", "null", "-"};
  struct Case {
    std::string name;
    std::function<Result<FfmpegStats>(const JobTicket&)> run;
  };
  const std::vector<Case> cases = {
      {"run",
       [&](const JobTicket& ticket) -> Result<FfmpegStats> {
         auto text = FfmpegRun(tool, args).under(ticket).run();
         if (!text) return Unexpected(std::move(text).error());
         return FfmpegStats{};
       }},
      {"progress",
       [&](const JobTicket& ticket) {
         return FfmpegRun(tool, args)
             .under(ticket)
             .run_progress(ProgressShare{"import", 600}, [](std::string_view, double) {});
       }},
  };
  for (const Case& c : cases) {
    const JobCounter counter;
    std::thread canceller([&] {
      // Only a pause to let the tool start; a busy machine that stretches it changes
      // nothing that is checked.
      std::this_thread::sleep_for(700ms);
      counter.cancel();
    });
    const auto result = c.run(counter.begin());
    // Ended at once: the run returned with the tool stopped and gone, not left running
    // towards the end of its input.
    const std::vector<pid_t> left = tool_children();
    canceller.join();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), error_new(ErrorCode::Cancelled)) << c.name;
    EXPECT_TRUE(left.empty()) << c.name << ": " << left.size() << " tool processes left";
  }
}

TEST_F(RealTool, GivesDecodedSoundAsBytesAndAsFloats) {
  // Half a second of a full-scale 1 kHz sine at 16 kHz, one channel of raw floats.
  const Args args = {"-loglevel", "error", "-f", "lavfi", "-i",
                     "aevalsrc=sin(2*PI*1000*t):s=16000:d=0.5", "-f", "f32le", "pipe:1"};
  const auto bytes = FfmpegRun(tool, args).to_bytes();
  ASSERT_TRUE(bytes) << error_text(bytes.error());
  EXPECT_EQ(bytes->code, 0);
  EXPECT_EQ(bytes->output.size(), 8000u * 4);

  std::vector<float> samples;
  const auto floats = FfmpegRun(tool, args).to_floats(
      [&](std::span<const float> piece) { samples.insert(samples.end(), piece.begin(), piece.end()); });
  ASSERT_TRUE(floats) << error_text(floats.error());
  ASSERT_EQ(samples.size(), 8000u);
  EXPECT_EQ(std::memcmp(samples.data(), bytes->output.data(), bytes->output.size()), 0);
  // The peak of every cycle (16 samples) reaches full scale.
  EXPECT_NEAR(*std::max_element(samples.begin(), samples.end()), 1.0f, 1e-3);
  EXPECT_NEAR(samples[4], 1.0f, 1e-3);
}

TEST_F(RealTool, AFullDiskFailureNamesTheCause) {
  // Encoding into a device that is always full: the tool closes with the loudness meter's
  // summary and its encoders' statistics, the cause lies before them.
  const Args args = {"-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f",
                     "lavfi", "-i", "sine=duration=1", "-af", loudness_meter_filter().text(),
                     "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "mp4",
                     "/dev/full"};
  const auto ended = FfmpegRun(tool, args).to_null();
  ASSERT_TRUE(ended) << error_text(ended.error());
  ASSERT_NE(ended->code, 0);
  const std::string cause = "No space left on device";
  ASSERT_NE(ended->errors.find(cause), std::string::npos) << ended->errors;
  EXPECT_EQ(stderr_tail(ended->errors, 6).find(cause), std::string::npos)
      << "the tail alone would hold the cause: " << ended->errors;

  const auto failed = FfmpegRun(tool, args).run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FfmpegFailed);
  const std::string detail = failed.error().params.value("detail", "");
  EXPECT_NE(detail.find(cause), std::string::npos) << detail;
  EXPECT_TRUE(detail.ends_with("Conversion failed!")) << detail;
}

}  // namespace
}  // namespace dubdesk
