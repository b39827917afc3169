// The proxy picture: its size rule, its arguments, real encodes checked by ffprobe, and
// the progress it reports from the tool's channel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "exchange/proxy_picture.hpp"
#include "ffprobe.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The shorter side comes down to 540 and the other follows: 1998x1080 is halved to 999x540, and
// the odd 999 goes up to 1000. Smaller pictures are not enlarged beyond evening out, as 721x405
// becomes 722x406, and no side falls below 2.
TEST(ProxyPicture, SizeKeepsTheShorterSideWithin540AndEven) {
  struct Case {
    std::uint32_t w, h;
    PackagePictureSize out;
  };
  for (const Case& c : std::vector<Case>{{1920, 1080, {960, 540}},
                                         {3840, 2160, {960, 540}},
                                         {1080, 1920, {540, 960}},
                                         {1998, 1080, {1000, 540}},
                                         {720, 576, {676, 540}},
                                         {640, 360, {640, 360}},
                                         {721, 405, {722, 406}},
                                         {0, 0, {2, 2}},
                                         {1, 1, {2, 2}}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(package_picture_size(c.w, c.h), c.out);
  }
}

TEST(ProxyPicture, ArgumentsWithAndWithoutTheBed) {
  // Both lists end alike. A group of 12 as longest and shortest, with scene cuts off, puts a key
  // frame at each twelfth frame, which the real encodes below check.
  const Args tail = {"-vf", "scale=960:540:flags=area,format=yuv420p", "-fps_mode", "passthrough",
                     "-c:v", "libx264", "-preset", "veryfast", "-crf", "26", "-g", "12",
                     "-keyint_min", "12", "-sc_threshold", "0", "-movflags", "+faststart",
                     "/out/p.mp4"};
  // The question mark in 0:a:0? makes the sound optional to ffmpeg, so a picture without sound
  // still encodes when the bed is asked for.
  Args with_bed = {"-y", "-i", "/in/picture.mp4", "-map", "0:v:0", "-map", "0:a:0?", "-c:a",
                   "aac", "-b:a", "128k", "-ar", "48000"};
  Args without = {"-y", "-i", "/in/picture.mp4", "-map", "0:v:0", "-an"};
  with_bed.insert(with_bed.end(), tail.begin(), tail.end());
  without.insert(without.end(), tail.begin(), tail.end());
  const PackagePictureSize size = package_picture_size(1920, 1080);
  EXPECT_EQ(proxy_arguments("/in/picture.mp4", "/out/p.mp4", size, true), with_bed);
  EXPECT_EQ(proxy_arguments("/in/picture.mp4", "/out/p.mp4", size, false), without);
}

// Collects what the sink is sent, in order. The sink holds a pointer to this object, which has to
// stay in place while the sink may be called.
struct Reports {
  std::vector<std::pair<std::string, double>> seen;
  ProgressSink sink() {
    return [this](std::string_view stage, double done) { seen.emplace_back(stage, done); };
  }
};

// The source differs from the proxy in size, pixel format, sample rate and key frames (a group of
// 100 in a film of 50 frames), so a mere copy of the streams would fail the checks. The assertion
// inside ends only this helper, not the calling test.
void make_source(const fs::path& file, bool sound) {
  Args args = {"-y", "-f", "lavfi", "-i", "testsrc=s=1280x720:r=25:d=2"};
  if (sound) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2", "-c:a", "aac"});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-g", "100", "-pix_fmt", "yuv444p", file.string()});
  ASSERT_TRUE(FfmpegRun(test::real_ffmpeg(), args).run()) << file;
}

TEST(ProxyPicture, RealEncodesWithAndWithoutSound) {
  testing::TempFolder dir;
  const fs::path tool = test::real_ffmpeg();
  make_source(dir / "sound.mp4", true);
  make_source(dir / "mute.mp4", false);
  struct Case {
    std::string source;
    bool bed;
    bool audio;
  };
  // The third case asks for the bed from a file without sound: that is no error, and the proxy has
  // just its video stream.
  for (const Case& c : std::vector<Case>{{"sound.mp4", true, true},
                                         {"sound.mp4", false, false},
                                         {"mute.mp4", true, false}}) {
    SCOPED_TRACE(c.source + (c.bed ? " with bed" : " without bed"));
    const fs::path out = dir / "proxy.mp4";
    Reports reports;
    const Status made = make_proxy_picture(tool, dir / c.source, out, c.bed, reports.sink());
    ASSERT_TRUE(made) << error_text(made.error());
    const Json probe = exchange_test::ffprobe(out);
    const Json& streams = probe["streams"];
    ASSERT_EQ(streams.size(), c.audio ? 2u : 1u) << compact(probe);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
    EXPECT_EQ(streams[0]["width"], 960);
    EXPECT_EQ(streams[0]["height"], 540);
    // One mark per frame: 2 s at 25 frames a second are 50, with key frames at 0, 12, 24, 36 and
    // 48.
    EXPECT_EQ(probe["keys"], "K...........K...........K...........K...........K.");
    if (c.audio) {
      EXPECT_EQ(streams[1]["codec_name"], "aac");
      EXPECT_EQ(streams[1]["sample_rate"], "48000");
    }
    ASSERT_FALSE(reports.seen.empty());
    double last = 0;
    for (const auto& [stage, done] : reports.seen) {
      EXPECT_EQ(stage, "proxy");
      EXPECT_GE(done, last);
      EXPECT_LE(done, 0.95);
      last = done;
    }
    EXPECT_GT(last, 0.8);  // the last frame starts just before the end
    // The cases share one target, so removing it keeps a later case from being judged by an
    // earlier file.
    fs::remove(out);
  }
}

TEST(ProxyPicture, FailuresOfTheSourceAndTheTool) {
  testing::TempFolder dir;
  const fs::path tool = test::real_ffmpeg();
  std::ofstream(dir / "text.mp4") << "not a film";
  Reports reports;
  const Status no_video = make_proxy_picture(tool, dir / "text.mp4", dir / "p.mp4", true, reports.sink());
  ASSERT_FALSE(no_video);
  EXPECT_EQ(no_video.error().code, ErrorCode::MediaNoVideo);

  make_source(dir / "sound.mp4", true);
  // The source is good this time, but the folder "absent" is not created, so the tool fails on its
  // output and the error has to carry some detail.
  const Status failed = make_proxy_picture(tool, dir / "sound.mp4", dir / "absent" / "p.mp4", false,
                                           reports.sink());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FfmpegFailed);
  EXPECT_FALSE(error_detail(failed.error()).empty());
}

// A stand-in for the tool that writes the given progress channel and exits.
fs::path progress_tool(const testing::TempFolder& dir, const std::string& lines) {
  const fs::path tool = dir / "tool.sh";
  // The quoted END stops the shell from expanding the text. The lines have to end with a line
  // feed, or the closing END would not stand alone. The stream is a temporary, so the script is
  // closed before it is run.
  std::ofstream(tool) << "#!/bin/sh\ncat <<'END'\n" << lines << "END\n";
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

TEST(ProxyPicture, ProgressFromTheToolsChannel) {
  struct Case {
    std::string name;
    double duration;
    std::string lines;
    std::vector<double> reports;
  };
  // A report is 0.95 times the time over the duration: 1000000 us of 2 s give 0.475, and 3000000
  // us are held at 0.95. A blank before the equals sign spoils the key, but blanks around the
  // value are dropped, so 500000 gives 0.2375. With a duration of 0, 999 us are measured against
  // 1000.
  const std::vector<Case> cases = {
      {"shares of the duration", 2.0,
       "frame=1\nout_time_us=0\nout_time_us=1000000\nprogress=continue\nout_time_us=2000000\n"
       "out_time_us=3000000\nprogress=end\n",
       {0.0, 0.475, 0.95, 0.95}},
      {"values that do not read send nothing", 2.0,
       "out_time_us=N/A\nout_time_us=\nout_time_us=1e6x\nout_time_us =1\nout_time_us= 500000 \n"
       "out_time=00:00:01\n",
       {0.2375}},
      {"a negative time is held at 0", 2.0, "out_time_us=-40000\n", {0.0}},
      {"a duration of 0 counts as 1 ms", 0.0, "out_time_us=0\nout_time_us=999\nout_time_us=1000\n",
       {0.0, 0.95 * 0.999, 0.95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder dir;
    Reports reports;
    const Status ran = encode_proxy(progress_tool(dir, c.lines), {}, c.duration, reports.sink());
    ASSERT_TRUE(ran) << error_text(ran.error());
    ASSERT_EQ(reports.seen.size(), c.reports.size());
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(reports.seen[i].first, "proxy");
      EXPECT_NEAR(reports.seen[i].second, c.reports[i], 1e-12) << i;
    }
  }
}

}  // namespace
}  // namespace dubdesk
