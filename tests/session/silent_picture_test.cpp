// The silent copy of the proxy picture that an open makes, with the real tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffmpeg/probe.hpp"
#include "open_fixture.hpp"
#include "session/silent_picture.hpp"

namespace dubdesk {
namespace {

using namespace open_test;

// A 2 s proxy picture with stereo sound, coded as the import codes one.
void write_proxy(const fs::path& tool, const fs::path& path, int width) {
  ASSERT_TRUE(FfmpegRun(tool, {"-y", "-f", "lavfi", "-i",
                               "color=c=gray:s=" + std::to_string(width) + "x36:r=25:d=2", "-f",
                               "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                               "-ac", "2", "-c:v", "libx264", "-c:a", "aac", "-shortest",
                               path.string()})
                  .run());
}

TEST(SilentPicture, OpenCopiesTheProxysFramesWithoutItsSoundAndRemakesAStaleCopy) {
  OpenFixture f;
  const fs::path tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  f.write("project.json", R"({"title":"Film"})");
  f.write("film.json", R"({"fps":25,"frames":50})");
  write_proxy(tool, f.folder / "picture.mp4", 64);

  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["silentPicture"], true);
  auto silent = probe_media(tool, f.folder / kSilentPicture);
  ASSERT_TRUE(silent) << error_text(silent.error());
  EXPECT_EQ(silent->width, 64u);
  EXPECT_DOUBLE_EQ(silent->fps, 25.0);
  EXPECT_NEAR(silent->duration, 2.0, 0.05);
  EXPECT_TRUE(silent->audio.empty());
  // The proxy keeps its sound, and no temporary file is left.
  auto proxy = probe_media(tool, f.folder / "picture.mp4");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->audio.size(), 1u);
  EXPECT_EQ(folder_names(f.folder),
            (std::vector<std::string>{"film.json", "picture-silent.mp4", "picture.mp4", "project.json"}));

  // An open with the copy up to date leaves it alone.
  const auto made = fs::last_write_time(f.folder / kSilentPicture);
  ASSERT_TRUE(f.open().contains("ok"));
  EXPECT_EQ(fs::last_write_time(f.folder / kSilentPicture), made);

  // A proxy made again after the copy gets a new copy.
  write_proxy(tool, f.folder / "picture.mp4", 96);
  fs::last_write_time(f.folder / "picture.mp4", made + std::chrono::seconds(5));
  ASSERT_EQ(f.open()["ok"]["silentPicture"], true);
  silent = probe_media(tool, f.folder / kSilentPicture);
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->width, 96u);
}

TEST(SilentPicture, AProxyTheToolCannotReadStillOpensWithoutACopy) {
  OpenFixture f;
  f.write("project.json", R"({"title":"Film"})");
  f.write("film.json", R"({"fps":25,"frames":50})");
  f.write("picture.mp4", "not a film");
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["picture"], true);
  EXPECT_EQ(reply["ok"]["silentPicture"], false);
  EXPECT_EQ(folder_names(f.folder), (std::vector<std::string>{"film.json", "picture.mp4", "project.json"}));
}

TEST(SilentPicture, WithoutAProxyThereIsNoCopy) {
  OpenFixture f;
  f.write("project.json", R"({"title":"Film"})");
  f.write("film.json", R"({"fps":25,"frames":40})");
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["silentPicture"], false);
  EXPECT_FALSE(fs::exists(f.folder / kSilentPicture));
}

}  // namespace
}  // namespace dubdesk
