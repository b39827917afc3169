// The one meter: float work files measured in process (the tool named here does not exist,
// so any call of it fails the case), and the loudness figures derived from the meter's.
#include "export/audio_meter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_file/f32_wav_file.hpp"
#include "audio_file/wav_builder.hpp"
#include "export/loudness_measure.hpp"
#include "ffmpeg/tool_fixture.hpp"

namespace dubdesk {
namespace {

// Reaching for this path ends in FfmpegSpawn, which is how the cases tell a file measured in
// process from one passed to the tool.
const std::filesystem::path kNoTool = "/nonexistent/ffmpeg";

// Takes a mean square, hence the factor 10 and not 20: a constant 0.5 has the mean square 0.25,
// about -6.02 dB.
double db(double mean_square) { return 10.0 * std::log10(mean_square); }

// `frames` of each channel's value, or of a full-scale 1 kHz sine on every channel.
std::vector<float> constant(std::vector<float> frame, std::size_t frames) {
  // Samples are interleaved: one value per channel, then the next frame.
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}
std::vector<float> sine(unsigned channels, std::size_t frames) {
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i) {
    // At 48000 frames a second one period takes 48 frames, so a length that is a multiple of 48
    // holds whole periods.
    const auto value = static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0));
    for (unsigned c = 0; c < channels; ++c) out.push_back(value);
  }
  return out;
}

// Returns nothing because the fatal assertions need a void function. They leave only this helper,
// and the calling test goes on.
void write_work_float(const std::filesystem::path& path, unsigned channels,
                      const std::vector<float>& samples) {
  auto file = create_float_wav(path, static_cast<std::uint16_t>(channels));
  ASSERT_TRUE(file) << error_text(file.error());
  ASSERT_TRUE(file->write_all(
      std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 4)));
  // finish is called on the moved file, so nothing can be written through it afterwards.
  ASSERT_TRUE(std::move(*file).finish());
}

TEST(AudioMeter, MeasuresFloatWorkFilesInProcess) {
  struct Case {
    std::string name;
    unsigned channels;
    std::vector<float> samples;
    double rms;
    std::optional<double> noise;
  };
  // The mean square of a full-scale sine over whole periods is 1/2, about -3.01 dB; 96000 frames
  // are 2000 periods.
  const double sine_db = db(0.5);
  // The noise figure needs one full window of 24000 frames, half a second: with 23999 there is
  // none, though the RMS is still given. Silence is reported as -144, not as the logarithm of 0.
  // Channels are averaged as power, so 1.0 beside 0.0 gives (1 + 0) / 2 = 0.5.
  const std::vector<Case> cases = {
      {"exactly one window", 1, constant({0.5f}, 24000), db(0.25), db(0.25)},
      {"one frame short of a window", 1, constant({0.5f}, 23999), db(0.25), std::nullopt},
      {"silence", 2, constant({0.0f, 0.0f}, 30000), -144.0, -144.0},
      {"full-scale sine", 1, sine(1, 96000), sine_db, sine_db},
      {"full-scale sine on two channels", 2, sine(2, 96000), sine_db, sine_db},
      {"the mean square across channels", 2, constant({1.0f, 0.0f}, 24000), db(0.5), db(0.5)},
  };
  for (const Case& c : cases) {
    const test::ScratchFolder scratch;
    write_work_float(scratch / "mix.wav", c.channels, c.samples);
    const auto figures = measure_audio(kNoTool, scratch / "mix.wav");
    ASSERT_TRUE(figures) << c.name << ": " << error_text(figures.error());
    // The sample count covers all channels, so it is divided to get frames.
    EXPECT_EQ(figures->frames, c.samples.size() / c.channels) << c.name;
    EXPECT_NEAR(figures->levels.rms, c.rms, 0.001) << c.name;
    // Fatal, since the next line reads the noise value whenever one is expected.
    ASSERT_EQ(figures->levels.noise.has_value(), c.noise.has_value()) << c.name;
    if (c.noise) EXPECT_NEAR(*figures->levels.noise, *c.noise, 0.001) << c.name;
  }
}

TEST(AudioMeter, ReadsOnlyFloatWorkFilesItself) {
  using test::Bytes;
  Bytes samples;
  // A constant 0.5 is exact in a float, which allows the tight tolerance of 1e-9 below.
  for (int i = 0; i < 100; ++i) test::put_u32(samples, std::bit_cast<std::uint32_t>(0.5f));
  // Tag 3 marks float samples; rate and bits vary so that a case can differ from a work file in a
  // single point.
  const auto float_fmt = [](std::uint32_t rate, std::uint16_t bits) {
    return test::Chunk{"fmt ", test::fmt_body({.tag = 3, .channels = 1, .rate = rate, .bits = bits})};
  };
  struct Case {
    std::string name;
    Bytes image;
    std::variant<double, ErrorCode> expected;  // the RMS level, or the error
  };
  // MediaNoSound for an empty data chunk shows that the file was read here and found to hold no
  // frames, as handing it on would give FfmpegSpawn. The JUNK chunk is 1048577 bytes, one more
  // than 1 MiB.
  const std::vector<Case> cases = {
      {"a LIST chunk before the format", test::wav_image({{"LIST", Bytes(30, 1)}, float_fmt(48000, 32),
                                                          {"data", samples}}),
       db(0.25)},
      {"the extensible form", test::wav_image({{"fmt ", test::extensible_body({.rate = 48000, .bits = 32},
                                                                              test::kFloatSubFormat)},
                                               {"data", samples}}),
       db(0.25)},
      {"no frame", test::wav_image({float_fmt(48000, 32), {"data", {}}}), ErrorCode::MediaNoSound},
      // Everything else is the tool's to decode.
      {"another rate", test::wav_image({float_fmt(44100, 32), {"data", samples}}), ErrorCode::FfmpegSpawn},
      {"integer samples", test::wav_image({test::fmt_chunk({.bits = 16}), {"data", samples}}),
       ErrorCode::FfmpegSpawn},
      {"a chunk over 1 MiB", test::wav_image({{"JUNK", Bytes(1048577, 0)}, float_fmt(48000, 32),
                                              {"data", samples}}),
       ErrorCode::FfmpegSpawn},
  };
  for (const Case& c : cases) {
    const test::ScratchFolder scratch;
    scratch.write("file.wav", std::string(c.image.begin(), c.image.end()));
    const auto figures = measure_audio(kNoTool, scratch / "file.wav");
    // The type held in expected picks the check: an error code means that the measurement must
    // fail, a double that it must succeed.
    if (const auto* code = std::get_if<ErrorCode>(&c.expected)) {
      ASSERT_FALSE(figures) << c.name;
      EXPECT_EQ(figures.error().code, *code) << c.name;
      continue;
    }
    ASSERT_TRUE(figures) << c.name << ": " << error_text(figures.error());
    EXPECT_NEAR(figures->levels.rms, std::get<double>(c.expected), 1e-9) << c.name;
  }
}

TEST(AudioMeter, DerivesTheLoudnessFigures) {
  struct Case {
    std::string name;
    AudioFigures figures;
    Loudness loudness;
  };
  // Half a thousandth is added to the peak before the logarithm, so a peak of 0 gives 20 *
  // log10(0.0005), about -66.02, and not minus infinity. A missing loudness becomes -70. A range
  // that is NaN must come out as none; were it kept, the comparison would fail, as NaN equals
  // nothing.
  const std::vector<Case> cases = {
      {"the larger peak plus half a thousandth", {.frames = 1, .lufs = -20.0, .range = 3.5, .peak = 0.5},
       {-20.0, 20.0 * std::log10(0.5005), 3.5}},
      {"no peak", {.frames = 1, .lufs = -30.0, .peak = 0.0}, {-30.0, 20.0 * std::log10(0.0005), std::nullopt}},
      {"no gated window", {.frames = 1, .peak = 0.1}, {-70.0, 20.0 * std::log10(0.1005), std::nullopt}},
      {"a range that is no number", {.frames = 1, .lufs = -23.0, .range = std::nan(""), .peak = 0.0},
       {-23.0, 20.0 * std::log10(0.0005), std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loudness_of(c.figures), c.loudness) << c.name;
  }
  // With neither loudness nor peak set, the peak figure still falls on the same floor.
  EXPECT_NEAR(loudness_of({.frames = 1}).true_peak, -66.02, 0.005);
}

TEST(AudioMeter, GivesTheLevelAProfileJudges) {
  struct Case {
    std::string name;
    MeasureKind kind;
    AudioFigures figures;
    std::optional<double> level;
  };
  // The plain and the looped loudness differ by 1, so the first case shows that the plain one is
  // preferred when both exist.
  const AudioFigures measured{.frames = 48000, .levels = {.rms = -21.0}, .lufs = -18.0, .looped_lufs = -17.0};
  // The looped loudness serves only where the plain one gives no level. The gate excludes its own
  // value: exactly -70 yields none, and so do -75 and -72 together. Empty figures, with no frames,
  // yield none for RMS too.
  const std::vector<Case> cases = {
      {"loudness", MeasureKind::Lufs, measured, -18.0},
      {"rms", MeasureKind::Rms, measured, -21.0},
      {"a short signal, looped", MeasureKind::Lufs, {.frames = 9600, .looped_lufs = -19.0}, -19.0},
      {"at the gate", MeasureKind::Lufs, {.frames = 48000, .lufs = -70.0}, std::nullopt},
      {"under the gate, looped too", MeasureKind::Lufs, {.frames = 9600, .lufs = -75.0, .looped_lufs = -72.0},
       std::nullopt},
      {"nothing measured", MeasureKind::Rms, {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_level(c.kind, c.figures), c.level) << c.name;
}

}  // namespace
}  // namespace dubdesk
