// Loudness measurement, the limiter pass and the RMS measurement against the real tool,
// checked with an independent meter (libebur128) and the WAV readers.
#include <dlfcn.h>
#include <ebur128.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/wav/header_seconds.hpp"
#include "core/wav/little_endian.hpp"
#include "core/wav/parse.hpp"
#include "core/wav/samples.hpp"
#include "export/rms_noise.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "ffmpeg/run_ffmpeg.hpp"
#include "tool_fixture.hpp"

namespace dubdesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The independent meter, loaded where the test runs so that nothing else links it.
class Ebur128 {
 public:
  Ebur128() : library_(::dlopen("libebur128.so.1", RTLD_NOW)) {
    if (library_ == nullptr) return;
    init_ = reinterpret_cast<decltype(&ebur128_init)>(::dlsym(library_, "ebur128_init"));
    add_ = reinterpret_cast<decltype(&ebur128_add_frames_float)>(
        ::dlsym(library_, "ebur128_add_frames_float"));
    global_ =
        reinterpret_cast<decltype(&ebur128_loudness_global)>(::dlsym(library_, "ebur128_loudness_global"));
    destroy_ = reinterpret_cast<decltype(&ebur128_destroy)>(::dlsym(library_, "ebur128_destroy"));
  }
  ~Ebur128() {
    if (library_ != nullptr) ::dlclose(library_);
  }
  bool loaded() const { return init_ && add_ && global_ && destroy_; }

  // The integrated loudness of mono 48 kHz samples.
  double integrated(const std::vector<float>& samples) const {
    ebur128_state* state = init_(1, 48000, EBUR128_MODE_I);
    add_(state, samples.data(), samples.size());
    double loudness = 0.0;
    global_(state, &loudness);
    destroy_(&state);
    return loudness;
  }

 private:
  void* library_;
  decltype(&ebur128_init) init_ = nullptr;
  decltype(&ebur128_add_frames_float) add_ = nullptr;
  decltype(&ebur128_loudness_global) global_ = nullptr;
  decltype(&ebur128_destroy) destroy_ = nullptr;
};

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A mono 24-bit WAV, read by the program's own reader.
std::vector<float> pcm_samples(const std::filesystem::path& path) {
  const Bytes image = file_bytes(path);
  const auto info = parse_wav(image);
  if (!info) throw std::runtime_error(error_text(info.error()));
  return wav_samples_f32(image, *info);
}

struct FloatWav {
  std::uint16_t tag = 0;  // the format tag, or the sub-format's for the extensible form
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::vector<float> samples;
};

// The format and samples of a float WAV as the tool writes it (RF64-ready, extensible).
FloatWav float_wav(const std::filesystem::path& path) {
  const Bytes image = file_bytes(path);
  FloatWav wav;
  if (image.size() < 12 || !tag_at(image, 0, "RIFF") || !tag_at(image, 8, "WAVE")) return wav;
  for (std::size_t p = 12; p + 8 <= image.size();) {
    const std::uint32_t size = read_u32le(image, p + 4);
    const std::size_t body = p + 8;
    if (tag_at(image, p, "fmt ")) {
      wav.tag = read_u16le(image, body);
      if (wav.tag == 0xFFFE) wav.tag = read_u16le(image, body + 24);
      wav.channels = read_u16le(image, body + 2);
      wav.rate = read_u32le(image, body + 4);
      wav.bits = read_u16le(image, body + 14);
    } else if (tag_at(image, p, "data")) {
      for (std::size_t s = body; s + 4 <= body + size && s + 4 <= image.size(); s += 4) {
        wav.samples.push_back(std::bit_cast<float>(read_u32le(image, s)));
      }
      return wav;
    }
    p = body + size + (size & 1u);
  }
  return wav;
}

class RealLoudness : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tool.empty()) << "no ffmpeg on PATH";
    ASSERT_TRUE(meter.loaded()) << "libebur128 is not installed";
  }

  // A mono 48 kHz 24-bit WAV from a lavfi source.
  std::filesystem::path make_wav(const std::string& name, const std::string& source,
                                 const std::string& codec = "pcm_s24le") const {
    const auto made = run_ffmpeg(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                        "-ac", "1", "-ar", "48000", "-c:a", codec, name},
                                 scratch.path());
    if (!made) throw std::runtime_error(error_text(made.error()));
    return scratch / name;
  }

  const std::filesystem::path tool = test::real_ffmpeg();
  const test::ScratchFolder scratch;
  const Ebur128 meter;
};

TEST_F(RealLoudness, AgreesWithAnIndependentMeter) {
  struct Case {
    std::string name;
    std::string source;
  };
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
      run_ffmpeg(tool, {"-i", file.string(), "-af", std::string(loudness_meter_filter()), "-f", "null", "-"});
  ASSERT_TRUE(text) << error_text(text.error());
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
  const auto once = run_ffmpeg(
      tool, {"-i", short_wav.string(), "-af", std::string(loudness_meter_filter()), "-f", "null", "-"});
  ASSERT_TRUE(once);
  EXPECT_FALSE(parse_lufs_summary(*once)) << "too short to be measured once";

  const auto looped = measure_lufs(tool, short_wav);
  ASSERT_TRUE(looped);
  EXPECT_NEAR(*looped, reference, 0.1);

  const auto not_wav = make_wav("short.mka", "sine=frequency=1000:sample_rate=48000:duration=0.3");
  EXPECT_FALSE(measure_lufs(tool, not_wav));
  EXPECT_FALSE(measure_lufs(tool, scratch / "missing.wav"));
}

TEST_F(RealLoudness, LimitsTruePeaksIntoAFloatWav) {
  const auto mix = make_wav("mix.wav", "sine=frequency=997:sample_rate=48000:duration=3");
  const std::vector<float> input = pcm_samples(mix);
  struct Case {
    MeasureKind kind;
    double gain, ceiling;
  };
  const std::vector<Case> cases = {
      {MeasureKind::Lufs, 18.0, -1.0},
      {MeasureKind::Rms, 24.0, -3.0},
      {MeasureKind::None, 24.0, -3.0},
  };
  for (const Case& c : cases) {
    const std::string label = "measure kind " + std::to_string(static_cast<int>(c.kind));
    const auto master = scratch / "master.wav";
    scratch.write("master.wav", "an older master");
    const auto measured =
        limit_true_peak(MasterWork{mix, master, tool, DeliveryProfile{c.kind}}, c.gain, c.ceiling);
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
      ASSERT_TRUE(*measured);
      EXPECT_NEAR(**measured, meter.integrated(input), 0.1);
      continue;
    }
    const double limit = std::pow(10.0, c.ceiling / 20.0);
    EXPECT_LE(peak, limit + 0.002) << label;
    EXPECT_GT(peak, limit - 0.05) << label << ": the gain was not applied";
    ASSERT_TRUE(*measured) << label;
    if (c.kind == MeasureKind::Lufs) {
      EXPECT_NEAR(**measured, meter.integrated(wav.samples), 0.1) << label;
    } else {
      double sum = 0.0;
      for (const float s : wav.samples) sum += double{s} * s;
      EXPECT_NEAR(**measured, 10.0 * std::log10(sum / wav.samples.size()), 0.01) << label;
    }
  }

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
  const double full_scale_sine = 10.0 * std::log10(0.5);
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
    const auto made = run_ffmpeg(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", c.source,
                                        "-c:a", "pcm_f32le", c.name + ".wav"},
                                 scratch.path());
    ASSERT_TRUE(made) << c.name << ": " << error_text(made.error());
    const auto levels = decode_audio_f32(tool, scratch / (c.name + ".wav"));
    ASSERT_TRUE(levels) << c.name << ": " << error_text(levels.error());
    EXPECT_NEAR(levels->rms, c.rms, 0.01) << c.name;
    ASSERT_EQ(levels->noise.has_value(), c.noise.has_value()) << c.name;
    if (c.noise) EXPECT_NEAR(*levels->noise, *c.noise, 0.01) << c.name;
  }

  const auto picture = run_ffmpeg(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=64x64:rate=5:duration=1", "picture.mp4"},
                                  scratch.path());
  ASSERT_TRUE(picture) << error_text(picture.error());
  const auto silent = decode_audio_f32(tool, scratch / "picture.mp4");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(),
            error_new(ErrorCode::MediaAudioUnreadable).with_string("file", "picture.mp4"));
}

}  // namespace
}  // namespace dubdesk
