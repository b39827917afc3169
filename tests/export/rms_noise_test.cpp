// The RMS and noise-floor measurement over WAV streams that a stand-in for the tool writes
// byte for byte.
#include "export/rms_noise.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_file/wav_builder.hpp"
#include "ffmpeg/tool_fixture.hpp"

namespace dubdesk {
namespace {

using test::Bytes;
using test::Chunk;
using Expected = std::variant<RmsNoise, ErrorCode>;

// Frames of float samples, channels interleaved.
Bytes samples(const std::vector<std::vector<float>>& runs, std::size_t frames_per_run) {
  Bytes out;
  // Each inner list is one frame, repeated frames_per_run times before the next begins: {{0.5f},
  // {0.001f}} with 24000 gives 24000 loud frames and then 24000 quiet ones.
  for (const auto& frame : runs) {
    for (std::size_t i = 0; i < frames_per_run; ++i) {
      // The sample is stored by its bit pattern, since converting the number to an integer would
      // turn 0.5 into 0.
      for (const float sample : frame) test::put_u32(out, std::bit_cast<std::uint32_t>(sample));
    }
  }
  return out;
}

// The rate is fixed at 48000, so 24000 frames are half a second, the length of one noise window in
// the cases below.
Chunk float_fmt(std::uint16_t channels) {
  return {"fmt ", test::extensible_body({.channels = channels, .rate = 48000, .bits = 32},
                                        test::kFloatSubFormat)};
}

Bytes stream(std::uint16_t channels, Bytes data) {
  // As the tool writes to a pipe: the sizes it cannot know yet are all ones.
  Bytes image = test::wav_image({float_fmt(channels), {"data", std::move(data), 0xFFFFFFFFu}});
  // Bytes 4 to 7 are the size field of the RIFF head, which the tool cannot fill in on a pipe
  // either.
  image[4] = image[5] = image[6] = image[7] = 0xFF;
  return image;
}

// The argument is a power, hence the factor 10 and not 20: a constant 0.5 has a mean square of
// 0.25, about -6.02 dB.
double db(double mean_square) { return 10.0 * std::log10(mean_square); }

TEST(RmsNoise, MeasuresTheStreamTheToolWrites) {
  struct Case {
    std::string name;
    Bytes bytes;
    Expected expected;
    int exit_code = 0;
  };
  // Only the four letters of the head change, and no ds64 chunk is added, so the reader has to
  // manage without the sizes it would carry.
  Bytes rf64 = stream(1, samples({{0.5f}}, 24000));
  std::copy_n("RF64", 4, rf64.begin());
  Bytes bw64 = stream(1, samples({{0.5f}}, 100));
  std::copy_n("BW64", 4, bw64.begin());
  // The data size is all ones, so the four bytes appended next still belong to the data chunk.
  // They are one sample of a two-sample frame.
  Bytes partial = stream(2, samples({{0.5f, 0.5f}}, 30));
  partial.insert(partial.end(), {0, 0, 0, 0});  // half a frame more
  Bytes short_fmt = test::wav_image({{"fmt ", Bytes{1, 0}}, {"data", samples({{0.5f}}, 10)}});
  // The chunk is one byte short of 1 MiB (1048576), and the measurement has to pass over it to
  // reach the format and the data.
  Bytes under_limit = test::wav_image(
      {{"JUNK", Bytes(1048575, 0)}, float_fmt(1), {"data", samples({{0.5f}}, 10)}});
  Bytes not_riff = stream(1, samples({{0.5f}}, 10));
  std::copy_n("RIFX", 4, not_riff.begin());

  // In the three-run case the mean square is (0.25 + 0.000001 + 0.25) / 3, about -7.8 dB, while
  // the quiet middle window alone gives -60 dB. Silence is reported as -144 rather than minus
  // infinity, and a stream shorter than one window has no noise figure.
  const std::vector<Case> cases = {
      {"exactly one window", stream(1, samples({{0.5f}}, 24000)), RmsNoise{db(0.25), db(0.25)}},
      {"one frame short of a window", stream(1, samples({{0.5f}}, 23999)),
       RmsNoise{db(0.25), std::nullopt}},
      {"stereo: the mean square across channels", stream(2, samples({{1.0f, 0.0f}}, 24000)),
       RmsNoise{db(0.5), db(0.5)}},
      {"the quietest half second", stream(1, samples({{0.5f}, {0.001f}, {0.5f}}, 24000)),
       RmsNoise{db((0.25 * 2 + 0.000001) / 3), db(0.000001)}},
      {"silence", stream(1, samples({{0.0f}}, 30000)), RmsNoise{-144.0, -144.0}},
      {"RF64 head", rf64, RmsNoise{db(0.25), db(0.25)}},
      {"BW64 head", bw64, RmsNoise{db(0.25), std::nullopt}},
      {"a partial last frame is dropped", partial, RmsNoise{db(0.25), std::nullopt}},
      {"a chunk just under the limit is skipped", under_limit, RmsNoise{db(0.25), std::nullopt}},
      {"no frames", stream(1, {}), ErrorCode::MediaNoSound},
      {"a format chunk too short to count", short_fmt, ErrorCode::MediaNoSound},
      {"no channels", stream(0, samples({{0.5f}}, 10)), ErrorCode::MediaNoSound},
      {"too many channels", stream(65, samples({{0.5f}}, 10)), ErrorCode::MediaNoSound},
      {"not a RIFF stream", not_riff, ErrorCode::MediaNoSound},
      {"a failed exit wins over the samples", stream(1, samples({{0.5f}}, 24000)),
       ErrorCode::MediaAudioUnreadable, 1},
  };
  for (const Case& c : cases) {
    const test::ScratchFolder scratch;
    // The stream goes through a file that the script prints, because its zero bytes could not
    // stand in the text of a shell script.
    scratch.write("stream", std::string(c.bytes.begin(), c.bytes.end()));
    const auto tool = scratch.script("ffmpeg", "cat '" + (scratch / "stream").string() +
                                                   "'\nexit " + std::to_string(c.exit_code));
    const auto measured = decode_audio_f32(tool, "/media/films/film.mkv");
    if (const auto* code = std::get_if<ErrorCode>(&c.expected)) {
      ASSERT_FALSE(measured) << c.name;
      AppError want = error_new(*code);
      if (*code == ErrorCode::MediaAudioUnreadable) want = std::move(want).with_string("file", "film.mkv");
      EXPECT_EQ(measured.error(), want) << c.name;
      continue;
    }
    ASSERT_TRUE(measured) << c.name << ": " << error_text(measured.error());
    const RmsNoise& want = std::get<RmsNoise>(c.expected);
    EXPECT_NEAR(measured->rms, want.rms, 1e-9) << c.name;
    // This must stop the test on a mismatch, because the next line reads the measured value
    // without checking that there is one.
    ASSERT_EQ(measured->noise.has_value(), want.noise.has_value()) << c.name;
    // The tolerance is wider than for the RMS because 0.001f is not exactly 0.001, which moves the
    // -60 dB figure by about 4e-7.
    if (want.noise) EXPECT_NEAR(*measured->noise, *want.noise, 1e-6) << c.name;
  }
}

TEST(RmsNoise, AChunkOverTheLimitStopsTheMeasurement) {
  // The tool is left writing into a closed pipe, so it may fail as well: either answer is a
  // failure to measure.
  const test::ScratchFolder scratch;
  // One byte over 1 MiB is refused, although valid samples follow the chunk.
  const Bytes bytes = test::wav_image(
      {float_fmt(1), {"LIST", Bytes(1048577, 0)}, {"data", samples({{0.5f}}, 10)}});
  scratch.write("stream", std::string(bytes.begin(), bytes.end()));
  const auto tool = scratch.script("ffmpeg", "cat '" + (scratch / "stream").string() + "'");
  const auto measured = decode_audio_f32(tool, "film.wav");
  ASSERT_FALSE(measured);
  EXPECT_TRUE(measured.error() == error_new(ErrorCode::MediaNoSound) ||
              measured.error() ==
                  error_new(ErrorCode::MediaAudioUnreadable).with_string("file", "film.wav"))
      << error_text(measured.error());
}

}  // namespace
}  // namespace dubdesk
