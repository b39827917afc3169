// The limiter's activity over float files written for each case: the master as the
// premaster × gain scaled by a known reduction.
#include "export/limiter_activity.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "audio_file/f32_wav_file.hpp"
#include "audio_file/wav_builder.hpp"
#include "ffmpeg/tool_fixture.hpp"

namespace dubdesk {
namespace {

using test::Bytes;

// A run of frames: a 1 kHz sine of `amplitude` on every channel, scaled by `db`.
struct Stretch {
  std::size_t frames;
  double amplitude;
  // A run of the master carries its reduction as a negative number, so -0.2 stands for 0.2 dB
  // taken off by the limiter.
  double db = 0;
};

// The result is interleaved, with the same value on every channel. Gain and run level are added in
// dB before the conversion, so a gain of 6 with a run at -0.2 gives a factor of 10^(5.8/20), about
// 1.95.
std::vector<float> render(const std::vector<Stretch>& runs, unsigned channels, double gain_db) {
  std::vector<float> out;
  // The frame count runs on across stretches, so the sine keeps its phase where one level ends and
  // the next begins. One period of 1 kHz is 48 frames at 48000 a second.
  std::size_t at = 0;
  for (const Stretch& run : runs) {
    const double factor = std::pow(10.0, (run.db + gain_db) / 20.0);
    for (std::size_t i = 0; i < run.frames; ++i, ++at) {
      const double value = run.amplitude * factor * std::sin(2 * std::numbers::pi * 1000.0 * at / 48000.0);
      for (unsigned c = 0; c < channels; ++c) out.push_back(static_cast<float>(value));
    }
  }
  return out;
}

// Returns void because ASSERT_TRUE needs it; a failure ends this helper but not the test that
// called it. The samples go out as the bytes they occupy in memory, four to a float.
void write_float(const std::filesystem::path& path, unsigned channels, const std::vector<float>& samples) {
  auto file = create_float_wav(path, static_cast<std::uint16_t>(channels));
  ASSERT_TRUE(file) << error_text(file.error());
  ASSERT_TRUE(file->write_all(
      std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 4)));
  ASSERT_TRUE(std::move(*file).finish());
}

TEST(LimiterActivity, ComparesTheMasterWithThePremasterWindowByWindow) {
  constexpr double kGain = 6.0;
  struct Case {
    std::string name;
    std::vector<Stretch> premaster;
    std::vector<Stretch> master;  // the premaster's runs with their reduction, gain applied
    LimiterActivity expected;
    unsigned channels = 1;
  };
  // The expected figures are max_db, over_secs and share. A 0.05 dB reduction counts as none, and
  // 1.26 dB is reported as 1.3. The quiet half second, 3 dB down, leaves the maximum at 0.2 and
  // adds no active time, but still halves the share. When lengths differ, only the common 24000
  // frames count, so a share of 1.0 goes with 0.5 s. 4820 frames are 100 windows of 48 and a rest
  // of 20, and the rest counts as a whole millisecond: 0.101 s. With no frames the share is 0, not
  // a division by zero.
  const std::vector<Case> cases = {
      {"the limiter idle", {{48000, 0.25}}, {{48000, 0.25}}, {0.0, 0.0, 0.0}},
      {"0.2 dB below throughout", {{48000, 0.25}}, {{48000, 0.25, -0.2}}, {0.2, 1.0, 1.0}},
      {"0.05 dB below throughout", {{48000, 0.25}}, {{48000, 0.25, -0.05}}, {0.0, 0.0, 0.0}},
      {"the larger reduction, one decimal", {{24000, 0.25}, {24000, 0.25}},
       {{24000, 0.25, -0.5}, {24000, 0.25, -1.26}}, {1.3, 1.0, 1.0}},
      {"quiet windows count but are never active", {{24000, 0.0001}, {24000, 0.25}},
       {{24000, 0.0001, -3.0}, {24000, 0.25, -0.2}}, {0.2, 0.5, 0.5}},
      {"up to the end of the shorter master", {{48000, 0.25}}, {{24000, 0.25, -0.2}}, {0.2, 0.5, 1.0}},
      {"up to the end of the shorter premaster", {{24000, 0.25}}, {{48000, 0.25, -0.2}}, {0.2, 0.5, 1.0}},
      {"a last window short of 48 frames", {{4820, 0.25}}, {{4820, 0.25, -0.2}}, {0.2, 0.101, 1.0}},
      {"stereo", {{48000, 0.25}}, {{48000, 0.25, -0.2}}, {0.2, 1.0, 1.0}, 2},
      {"no frame at all", {}, {}, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    const test::ScratchFolder scratch;
    write_float(scratch / "mix.wav", c.channels, render(c.premaster, c.channels, 0.0));
    // Only the master gets the gain, so the measurement must add the same 6 dB to the premaster
    // before the two levels can be compared.
    write_float(scratch / "master.wav", c.channels, render(c.master, c.channels, kGain));
    const auto activity = measure_limiter_activity(scratch / "mix.wav", kGain, scratch / "master.wav");
    ASSERT_TRUE(activity) << c.name << ": " << error_text(activity.error());
    // Compared exactly, because the maximum is rounded to one decimal and so equals the literal;
    // the two times are sums or quotients and get a tolerance.
    EXPECT_EQ(activity->max_db, c.expected.max_db) << c.name;
    EXPECT_NEAR(activity->over_secs, c.expected.over_secs, 1e-9) << c.name;
    EXPECT_NEAR(activity->share, c.expected.share, 1e-9) << c.name;
  }
}

TEST(LimiterActivity, ReadsOnlyFloatWavHeads) {
  Bytes samples;
  for (int i = 0; i < 480; ++i) {
    // The float's bit pattern goes in as a 32-bit integer, since a format tag of 3 with 32 bits
    // means IEEE float samples.
    test::put_u32(samples, std::bit_cast<std::uint32_t>(static_cast<float>(0.5 * std::sin(i * 0.13))));
  }
  const test::Chunk fmt{"fmt ", test::fmt_body({.tag = 3, .channels = 1, .rate = 48000, .bits = 32})};
  struct Case {
    std::string name;
    Bytes image;  // of the premaster; the master is a copy of the file when it reads
    std::variant<LimiterActivity, AppError> expected;
  };
  // Both files of a case are equally bad, yet the error names mix.wav, so the premaster is the
  // first to be refused. The comparison is of whole errors, so an added detail would fail it.
  const AppError unreadable = error_new(ErrorCode::MediaAudioUnreadable).with_string("file", "mix.wav");
  Bytes rf64 = test::wav_image({fmt, {"data", samples}});
  // Only the four-letter tag changes; the sizes and chunks after it stay those of the RIFF image.
  std::copy_n("RF64", 4, rf64.begin());
  // Where the head reads, the master equals the premaster at 0 dB gain, so the activity is all
  // zeros. A chunk of 1048576 bytes, exactly 1 MiB, is still passed over on the way to the format,
  // and one byte more makes the file unreadable. Eleven bytes cut the image one byte before the
  // end of the 12-byte RIFF head.
  const std::vector<Case> cases = {
      {"a LIST chunk before the format", test::wav_image({{"LIST", Bytes(31, 1)}, fmt, {"data", samples}}),
       LimiterActivity{}},
      {"an RF64 head", rf64, LimiterActivity{}},
      {"a chunk just under 1 MiB", test::wav_image({{"JUNK", Bytes(1048576, 0)}, fmt, {"data", samples}}),
       LimiterActivity{}},
      {"a chunk over 1 MiB", test::wav_image({{"JUNK", Bytes(1048577, 0)}, fmt, {"data", samples}}), unreadable},
      {"no format", test::wav_image({{"data", samples}}), unreadable},
      {"a format of 3 bytes", test::wav_image({{"fmt ", Bytes{3, 0, 1}}, {"data", samples}}), unreadable},
      {"65 channels", test::wav_image({{"fmt ", test::fmt_body({.tag = 3, .channels = 65, .bits = 32})},
                                       {"data", samples}}),
       unreadable},
      {"not a WAVE", test::first_bytes(test::wav_image({fmt, {"data", samples}}), 11), unreadable},
  };
  for (const Case& c : cases) {
    const test::ScratchFolder scratch;
    scratch.write("mix.wav", std::string(c.image.begin(), c.image.end()));
    scratch.write("master.wav", std::string(c.image.begin(), c.image.end()));
    const auto activity = measure_limiter_activity(scratch / "mix.wav", 0.0, scratch / "master.wav");
    if (const auto* error = std::get_if<AppError>(&c.expected)) {
      ASSERT_FALSE(activity) << c.name;
      EXPECT_EQ(activity.error(), *error) << c.name;
    } else {
      ASSERT_TRUE(activity) << c.name << ": " << error_text(activity.error());
      EXPECT_EQ(*activity, std::get<LimiterActivity>(c.expected)) << c.name;
    }
  }
}

TEST(LimiterActivity, RefusesFilesItCannotCompare) {
  const test::ScratchFolder scratch;
  write_float(scratch / "mono.wav", 1, render({{480, 0.25}}, 1, 0.0));
  write_float(scratch / "stereo.wav", 2, render({{480, 0.25}}, 2, 0.0));
  const auto mixed = measure_limiter_activity(scratch / "mono.wav", 0.0, scratch / "stereo.wav");
  ASSERT_FALSE(mixed);
  // Differing channel counts are an internal error, not an unreadable file: each file is valid by
  // itself.
  EXPECT_EQ(mixed.error(), error_new(ErrorCode::Internal).with_detail("premaster has 1 channels, master 2"));

  const auto missing = measure_limiter_activity(scratch / "mono.wav", 0.0, scratch / "gone.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::MediaAudioUnreadable);
  EXPECT_EQ(missing.error().params.value("file", ""), "gone.wav");
  // A file that cannot be opened carries a detail beside its name, unlike a bad head; only its
  // presence is checked, not its wording.
  EXPECT_NE(missing.error().params.value("detail", ""), "");

  // No measurement becomes JSON null, which keeps it apart from a limiter that was measured and
  // found idle.
  EXPECT_EQ(limiter_activity_value(std::nullopt), Json(nullptr));
  EXPECT_EQ(limiter_activity_value(LimiterActivity{0.2, 0.5, 0.25}).dump(),
            R"({"maxDb":0.2,"overSecs":0.5,"share":0.25})");
}

}  // namespace
}  // namespace dubdesk
