// A separated stem decoded by the real tool into a float WAV of exactly the frames asked
// for: padded, cut, empty, folded to mono, and the failures of a missing input and of a
// writer that cannot write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_file/f32_wav_file.hpp"
#include "export/premaster/stem_decode.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::stem_decode_test {
namespace {

namespace fs = std::filesystem;

std::vector<float> samples_of(const fs::path& file) {
  const std::string bytes = testing::read_bytes(file);
  std::vector<float> out((bytes.size() - kFloatWavHeadBytes) / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data() + kFloatWavHeadBytes, out.size() * 4);
  return out;
}

class StemDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Half a second of a stereo tone at 44.1 kHz: 24000 frames once at 48 kHz.
    ASSERT_TRUE(FfmpegRun(tool, {"-y", "-f", "lavfi", "-i", "sine=f=440:r=44100:d=0.5", "-ac", "2",
                                 (dir / "music.flac").string()})
                    .run());
  }
  const fs::path tool = test::real_ffmpeg();
  testing::TempFolder dir;
};

TEST_F(StemDecode, GivesExactlyTheFramesAskedFor) {
  struct Case {
    const char* name;
    bool stereo;
    std::uint64_t frames;
  };
  const std::vector<Case> cases = {
      {"padded", true, 48000}, {"cut", true, 12000}, {"no frame", true, 0}, {"mono from stereo", false, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / "out.wav";
    auto writer = create_float_wav(out, c.stereo ? 2 : 1);
    ASSERT_TRUE(writer);
    const Status decoded = decode_stem_f32(tool, dir / "music.flac", c.stereo, c.frames, *writer);
    ASSERT_TRUE(decoded) << error_text(decoded.error());
    const auto summary = std::move(*writer).finish();
    ASSERT_TRUE(summary);
    const std::vector<float> samples = samples_of(out);
    const std::size_t channels = c.stereo ? 2 : 1;
    ASSERT_EQ(samples.size(), c.frames * channels);
    if (c.frames == 0) {
      EXPECT_EQ((*summary)["peak"], nullptr);
      continue;
    }
    // The tone (at the sine source's 1/8 of full scale, spread over two channels) for its
    // 24000 frames, silence after.
    float early = 0;
    float late = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::size_t frame = i / channels;
      if (frame < 23000) early = std::max(early, std::abs(samples[i]));
      if (frame >= 24100) late = std::max(late, std::abs(samples[i]));
    }
    EXPECT_GT(early, 0.08f);
    if (c.frames > 24100) EXPECT_LT(late, 1e-3f);
    EXPECT_TRUE((*summary)["peak"].is_number());
  }
}

TEST_F(StemDecode, NamesTheInputWhenItFails) {
  {
    auto writer = create_float_wav(dir / "out.wav", 2);
    ASSERT_TRUE(writer);
    const Status decoded = decode_stem_f32(tool, dir / "gone.flac", true, 100, *writer);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(error_code(decoded.error().code), "mix.bedUnreadable");
    EXPECT_EQ(error_detail(decoded.error()), "gone.flac: 0 bytes for 100 frames");
  }
  {
    // More than the writer's buffer holds, so the full device fails while being filled.
    auto writer = create_float_wav("/dev/full", 2);
    ASSERT_TRUE(writer);
    const Status decoded = decode_stem_f32(tool, dir / "music.flac", true, 200000, *writer);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(error_code(decoded.error().code), "file.writeFailed");
    EXPECT_EQ(decoded.error().params["file"], "music.flac");
    EXPECT_FALSE(error_detail(decoded.error()).empty());
  }
  {
    auto writer = create_float_wav(dir / "out.wav", 1);
    ASSERT_TRUE(writer);
    const Status decoded = decode_stem_f32(dir / "no-tool", dir / "music.flac", false, 10, *writer);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(error_code(decoded.error().code), "ffmpeg.spawn");
  }
}

}  // namespace
}  // namespace dubdesk::stem_decode_test
