// Loudness measurement against the real tool, checked with an independent meter
// (libebur128) and the WAV readers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_file/header_seconds.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "ffmpeg/real_loudness_fixture.hpp"

namespace dubdesk {
namespace {

using test::pcm_samples;
using test::RealLoudness;

TEST_F(RealLoudness, AgreesWithAnIndependentMeter) {
  struct Case {
    std::string name;
    std::string source;
  };
  // The noise drops by 30 dB after 4 of its 8 seconds. Integrated loudness gates out blocks far
  // below the rest, so the quiet half must not count; a plain mean over both halves would come out
  // about 3 dB lower and miss the 0.1 tolerance.
  const std::vector<Case> cases = {
      {"tone", "sine=frequency=1000:sample_rate=48000:duration=6,volume=6dB"},
      {"tone of 100 Hz", "sine=frequency=100:sample_rate=48000:duration=5"},
      {"noise with a quiet stretch",
       "anoisesrc=d=8:c=pink:r=48000:a=0.3:seed=7,volume=-30dB:enable='gt(t,4)'"},
  };
  for (const Case& c : cases) {
    const auto file = make_wav(c.name + ".wav", c.source);
    const double reference = meter.integrated(pcm_samples(file));
    const auto measured = measure_lufs(tool, file);
    ASSERT_TRUE(measured) << c.name;
    EXPECT_NEAR(*measured, reference, 0.1) << c.name;
  }
}

TEST_F(RealLoudness, TheMeterPrintsItsSummaryAndNoFrames) {
  const auto file = make_wav("tone.wav", "sine=frequency=1000:sample_rate=48000:duration=4");
  const auto text =
      FfmpegRun(tool, {"-i", file.string(), "-af", loudness_meter_filter().text(), "-f", "null", "-"}).run();
  ASSERT_TRUE(text) << error_text(text.error());
  // The meter's per-frame lines carry a momentary value marked M:, which the summary lacks, so
  // finding it would mean that the filter still logs every frame.
  EXPECT_EQ(text->find(" M:"), std::string::npos) << "per-frame lines in the output";
  const auto value = parse_lufs_summary(*text);
  ASSERT_TRUE(value);
  EXPECT_NEAR(*value, meter.integrated(pcm_samples(file)), 0.1);
}

TEST_F(RealLoudness, MeasuresShortWavFilesLooped) {
  // 300 whole cycles, so the loop is seamless.
  const auto reference =
      meter.integrated(pcm_samples(make_wav("long.wav", "sine=frequency=1000:sample_rate=48000:duration=6")));
  const auto short_wav = make_wav("short.wav", "sine=frequency=1000:sample_rate=48000:duration=0.3");
  // Loudness is gated over blocks of 400 ms, and 0.3 s never fills one. A single pass therefore
  // has no usable figure, which shows that the value below can only come from looping.
  const auto once = FfmpegRun(
      tool, {"-i", short_wav.string(), "-af", loudness_meter_filter().text(), "-f", "null", "-"}).run();
  ASSERT_TRUE(once);
  EXPECT_FALSE(parse_lufs_summary(*once)) << "too short to be measured once";

  const auto looped = measure_lufs(tool, short_wav);
  ASSERT_TRUE(looped);
  EXPECT_NEAR(*looped, reference, 0.1);

  // The extension picks the container, so this is the same short sound outside a WAV file. It must
  // give no value, even though the tool can decode it: looping is for WAV files only.
  const auto not_wav = make_wav("short.mka", "sine=frequency=1000:sample_rate=48000:duration=0.3");
  EXPECT_FALSE(measure_lufs(tool, not_wav));
  EXPECT_FALSE(measure_lufs(tool, scratch / "missing.wav"));
}

}  // namespace
}  // namespace dubdesk
