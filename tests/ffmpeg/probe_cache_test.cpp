// A media file's probe kept for each state of the file: the same file answers without the
// tool, a rewritten file is probed again, and a failed probe is not kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/probe_cache.hpp"
#include "tool_fixture.hpp"

namespace dubdesk {
namespace {

class ProbeOnce : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tool.empty()) << "no ffmpeg on PATH"; }

  // A picture of `seconds` with a tone, written to `name` in the scratch folder.
  void film(const std::string& name, int seconds) const {
    const std::string length = std::to_string(seconds);
    const auto made = FfmpegRun(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       "color=c=gray:s=64x36:r=25:d=" + length, "-f", "lavfi",
                                       "-i", "sine=f=440:sample_rate=48000:duration=" + length,
                                       "-c:v", "libx264", "-c:a", "aac", "-shortest", name})
                          .in_folder(scratch.path())
                          .run();
    ASSERT_TRUE(made) << error_text(made.error());
  }

  const std::filesystem::path tool = test::real_ffmpeg();
  // Where no tool is: a probe that needs one fails.
  const std::filesystem::path no_tool = "/nonexistent/ffmpeg";
  const test::ScratchFolder scratch;
};

TEST_F(ProbeOnce, AnswersTheSameFileWithoutTheToolAndARewrittenOneAfresh) {
  film("film.mp4", 2);
  const auto first = probe_media_once(tool, scratch / "film.mp4");
  ASSERT_TRUE(first) << error_text(first.error());
  EXPECT_NEAR(first->duration, 2.0, 0.1);
  // Unchanged, the file is answered as it was, with no tool to ask.
  const auto again = probe_media_once(no_tool, scratch / "film.mp4");
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_EQ(*again, *first);

  // Written again, longer: the tool is asked again, and what it answers is kept anew.
  film("film.mp4", 3);
  EXPECT_FALSE(probe_media_once(no_tool, scratch / "film.mp4"));
  const auto longer = probe_media_once(tool, scratch / "film.mp4");
  ASSERT_TRUE(longer) << error_text(longer.error());
  EXPECT_NEAR(longer->duration, 3.0, 0.1);
  const auto kept = probe_media_once(no_tool, scratch / "film.mp4");
  ASSERT_TRUE(kept) << error_text(kept.error());
  EXPECT_EQ(*kept, *longer);
}

TEST_F(ProbeOnce, KeepsNoFailureAndProbesAFileItCannotStampEveryTime) {
  film("other.mp4", 2);
  EXPECT_FALSE(probe_media_once(no_tool, scratch / "other.mp4"));
  const auto probed = probe_media_once(tool, scratch / "other.mp4");
  ASSERT_TRUE(probed) << error_text(probed.error());
  EXPECT_NEAR(probed->duration, 2.0, 0.1);

  const auto missing = probe_media_once(tool, scratch / "missing.mp4");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), error_new(ErrorCode::MediaNoVideo));
}

}  // namespace
}  // namespace dubdesk
