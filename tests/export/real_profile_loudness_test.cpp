// The limiter pass of a master and the RMS measurement against the real tool, checked with
// an independent meter (libebur128) and the WAV readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "audio_file/header_seconds.hpp"
#include "export/profile_loudness.hpp"
#include "export/rms_noise.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/real_loudness_fixture.hpp"

namespace dubdesk {
namespace {

using test::float_wav;
using test::FloatWav;
using test::pcm_samples;
using test::RealLoudness;

TEST_F(RealLoudness, LimitsTruePeaksIntoAFloatWav) {
  const auto mix = make_wav("mix.wav", "sine=frequency=997:sample_rate=48000:duration=3");
  const std::vector<float> input = pcm_samples(mix);
  struct Case {
    MeasureKind kind;
    double gain, ceiling;
  };
  // The tool's sine peaks at 1/8 of full scale, so 18 dB lifts it to about 0.99, over the limit of
  // 0.891, and 24 dB to about 1.98, over 0.708. Both limited cases therefore need the limiter to
  // act. The last case repeats the numbers of the second to show that they have no effect there.
  const std::vector<Case> cases = {
      {MeasureKind::Lufs, 18.0, -1.0},
      {MeasureKind::Rms, 24.0, -3.0},
      {MeasureKind::None, 24.0, -3.0},
  };
  for (const Case& c : cases) {
    const std::string label = "measure kind " + std::to_string(static_cast<int>(c.kind));
    const auto master = scratch / "master.wav";
    // A file already at the target must be replaced; its text would not pass as a WAV below.
    scratch.write("master.wav", "an older master");
    const auto measured =
        limit_true_peak(MasterWork{mix, master, tool, DeliveryProfile{.measure = c.kind}}, c.gain, c.ceiling);
    ASSERT_TRUE(measured) << label << ": " << error_text(measured.error());

    const WavHead head = wav_header_seconds(master);
    EXPECT_TRUE(head.whole) << label;
    EXPECT_NEAR(head.seconds, 3.0, 0.01) << label;
    const FloatWav wav = float_wav(master);
    EXPECT_EQ(wav.tag, 3) << label << ": not IEEE float";
    EXPECT_EQ(wav.bits, 32) << label;
    EXPECT_EQ(wav.channels, 1) << label;
    EXPECT_EQ(wav.rate, 48000u) << label;
    ASSERT_FALSE(wav.samples.empty()) << label;

    float peak = 0.0f;
    for (const float s : wav.samples) peak = std::max(peak, std::abs(s));
    if (c.kind == MeasureKind::None) {
      // Passed through unchanged: neither the gain nor the ceiling applies.
      ASSERT_EQ(wav.samples.size(), input.size());
      EXPECT_EQ(wav.samples, input);
      // There are two layers: the outer result says that the pass worked, the inner optional
      // whether it gave a figure. For MeasureKind::None that figure is the integrated loudness.
      ASSERT_TRUE(*measured);
      EXPECT_NEAR(**measured, meter.integrated(input), 0.1);
      continue;
    }
    // The limits are about 0.891 and 0.708. The upper check leaves 0.002 for overshoot; the lower
    // one would fail for the untouched input with its peak of 0.125.
    const double limit = std::pow(10.0, c.ceiling / 20.0);
    EXPECT_LE(peak, limit + 0.002) << label;
    EXPECT_GT(peak, limit - 0.05) << label << ": the gain was not applied";
    ASSERT_TRUE(*measured) << label;
    if (c.kind == MeasureKind::Lufs) {
      EXPECT_NEAR(**measured, meter.integrated(wav.samples), 0.1) << label;
    } else {
      // The sum is kept in double, since adding some 144000 small squares in float would lose
      // precision.
      double sum = 0.0;
      for (const float s : wav.samples) sum += double{s} * s;
      EXPECT_NEAR(**measured, 10.0 * std::log10(sum / wav.samples.size()), 0.01) << label;
    }
  }

  // With the input missing the error has to name it in its detail, so that a failed pass can be
  // traced to its file.
  const auto failed = limit_true_peak(
      MasterWork{scratch / "missing.wav", scratch / "out.wav", tool, DeliveryProfile{}}, 0.0, -1.0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FfmpegFailed);
  EXPECT_NE(failed.error().params.value("detail", "").find("missing.wav"), std::string::npos)
      << error_text(failed.error());
}

TEST_F(RealLoudness, MeasuresRmsAndNoiseFloorOfDecodedFiles) {
  struct Case {
    std::string name;
    std::string source;
    int channels;
    double rms;
    std::optional<double> noise;
  };
  // A sine of amplitude 1 has a mean square of 0.5, which is about -3.01 dB; half the amplitude
  // lies 6.02 dB lower, at about -9.03.
  const double full_scale_sine = 10.0 * std::log10(0.5);
  // Two equal channels give the same level as one, so the channels are averaged and not added. A
  // steady tone has a noise floor equal to its RMS. Half a second is enough for a noise figure, a
  // quarter second gives none. Silence reads -144 in both figures instead of minus infinity.
  const std::vector<Case> cases = {
      {"full-scale sine", "aevalsrc=sin(2*PI*1000*t):s=48000:d=2", 1, full_scale_sine, full_scale_sine},
      {"stereo full-scale sine", "aevalsrc=sin(2*PI*1000*t)|sin(2*PI*1000*t):s=48000:d=2", 2,
       full_scale_sine, full_scale_sine},
      {"half a second", "aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=0.5", 1, full_scale_sine - 6.0206,
       full_scale_sine - 6.0206},
      {"a quarter second", "aevalsrc=sin(2*PI*1000*t):s=48000:d=0.25", 1, full_scale_sine, std::nullopt},
      {"silence", "anullsrc=r=48000:cl=mono:d=1", 1, -144.0, -144.0},
  };
  for (const Case& c : cases) {
    const auto made = FfmpegRun(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", c.source,
                                        "-c:a", "pcm_f32le", c.name + ".wav"}).in_folder(scratch.path()).run();
    ASSERT_TRUE(made) << c.name << ": " << error_text(made.error());
    const auto levels = decode_audio_f32(tool, scratch / (c.name + ".wav"));
    ASSERT_TRUE(levels) << c.name << ": " << error_text(levels.error());
    EXPECT_NEAR(levels->rms, c.rms, 0.01) << c.name;
    // Both sides have to agree on whether there is a noise figure before the next line
    // dereferences the measured one.
    ASSERT_EQ(levels->noise.has_value(), c.noise.has_value()) << c.name;
    if (c.noise) EXPECT_NEAR(*levels->noise, *c.noise, 0.01) << c.name;
  }

  // A file without an audio stream has to fail and not read as silence at -144.
  const auto picture = FfmpegRun(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=64x64:rate=5:duration=1", "picture.mp4"}).in_folder(scratch.path()).run();
  ASSERT_TRUE(picture) << error_text(picture.error());
  const auto silent = decode_audio_f32(tool, scratch / "picture.mp4");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(),
            error_new(ErrorCode::MediaAudioUnreadable).with_string("file", "picture.mp4"));
}

}  // namespace
}  // namespace dubdesk
