// The clock video of a project without picture, rendered by the real tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "ffmpeg/probe.hpp"
#include "open_fixture.hpp"
#include "session/open_project_clock.hpp"

namespace dubdesk {
namespace {

using namespace open_test;

// Exercises the clock video at three levels: the ffmpeg argument list alone, a whole open_project
// that renders with the real tool, and direct make_clock_video calls, run at once or against a
// stub tool that fails. The rendering tests also check what the project folder holds afterwards,
// so a leftover partial file fails them just as a wrong length does.
TEST(ClockVideo, ArgumentsCarryTheRateFramesAndGroupOfPictures) {
  struct Case {
    double fps;
    std::uint64_t frames;
    std::string rate;
    std::string frames_text;
    std::string gop;
  };
  // The group of pictures spans two seconds of frames, rounded and at least 1: 23.976 * 2 = 47.95
  // gives 48. A frame count of 0 is raised to 1. The rate is written without an exponent even at
  // 1e300, where the doubled value is held at the largest 64-bit unsigned number.
  const std::vector<Case> cases = {
      {25, 0, "25", "1", "50"},
      {24000.0 / 1001.0, 1440, "23.976023976023978", "1440", "48"},
      {0.25, 7, "0.25", "7", "1"},  // round(0.5) = 1
      {0.2, 7, "0.2", "7", "1"},    // round(0.4) = 0, then at least 1
      {1e300, 3, std::string("1") + std::string(300, '0'), "3", "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const Args args = clock_video_args(c.fps, c.frames, "/p/out");
    EXPECT_EQ(args, (Args{"-y", "-v", "error", "-f", "lavfi", "-i",
                          "color=c=black:s=16x16:r=" + c.rate, "-frames:v", c.frames_text, "-c:v",
                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", c.gop,
                          "-movflags", "+faststart", "-f", "mp4", "/p/out"}));
  }
}

TEST(ClockVideo, ProjectWithoutPictureGetsABlackClockOfTheFilmsLength) {
  OpenFixture f;
  ASSERT_FALSE(test::real_ffmpeg().empty());
  f.write("project.json", R"({"title":"Film"})");
  // 40 frames at 25 per second last 1.6 s, the length probed below. With no picture.mp4 written,
  // the open has to render the clock.
  f.write("film.json", R"({"fps":25,"frames":40})");
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["picture"], false);
  auto probe = probe_media(test::real_ffmpeg(), f.folder / "clock.mp4");
  ASSERT_TRUE(probe) << error_text(probe.error());
  EXPECT_EQ(probe->width, 16u);
  EXPECT_EQ(probe->height, 16u);
  EXPECT_DOUBLE_EQ(probe->fps, 25.0);
  EXPECT_NEAR(probe->duration, 1.6, 0.05);
  // No temporary file is left beside it.
  EXPECT_EQ(folder_names(f.folder),
            (std::vector<std::string>{"clock.mp4", "film.json", "project.json"}));

  // Never remade while it exists, whatever the film says later.
  const auto written = fs::last_write_time(f.folder / "clock.mp4");
  f.write("film.json", R"({"fps":50,"frames":4000})");
  ASSERT_TRUE(f.open().contains("ok"));
  EXPECT_EQ(fs::last_write_time(f.folder / "clock.mp4"), written);
}

TEST(ClockVideo, ConcurrentRendersOfOneProjectDoNotCollide) {
  const fs::path tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty()) << "ffmpeg is not on PATH";
  testing::TempFolder dir;
  std::vector<std::future<Status>> renders;
  for (int i = 0; i < 4; ++i) {
    // The async policy gives each render its own thread. The captured tool and dir are declared
    // before the futures, whose destructors wait, so both outlive the threads even if an assertion
    // returns early.
    renders.push_back(std::async(std::launch::async,
                                 [&] { return make_clock_video(tool, dir.path(), 25, 250); }));
  }
  for (auto& render : renders) {
    const Status done = render.get();
    EXPECT_TRUE(done) << error_text(done.error());
  }
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"clock.mp4"});
  auto probe = probe_media(tool, dir / "clock.mp4");
  ASSERT_TRUE(probe) << error_text(probe.error());
  EXPECT_NEAR(probe->duration, 10.0, 0.05);
}

TEST(ClockVideo, FailedRenderLeavesNothingAndNamesTheTimeline) {
  testing::TempFolder dir;
  const fs::path tool = dir / "ffmpeg";
  dir.write(tool, "#!/bin/sh\necho 'no encoder here' >&2\nexit 3\n");
  fs::permissions(tool, fs::perms::owner_all);
  // Kept apart from the stub's folder, so that the emptiness check sees only what the render left.
  const fs::path project = dir / "p";
  fs::create_directories(project);
  const Status made = make_clock_video(tool, project, 25, 10);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().code, ErrorCode::ProjectTimeline);
  EXPECT_NE(made.error().params["detail"].get<std::string>().find("ffmpeg.failed"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(project));
}

}  // namespace
}  // namespace dubdesk
