/*
 * Feeds built WAV images to parse_wav and checks both outcomes: a refusal with its exact message,
 * or the place, length and format of the audio. Each refused image is meant to break one rule, so
 * its message shows which check stopped it. The accepted images sit close to those limits, such as
 * data in the 16th chunk against the 17th. A last test goes through the sample rates one by one.
 */
#include "audio_file/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_file/wav_builder.hpp"

namespace dubdesk {
namespace {

using test::Bytes;
using test::first_bytes;
using test::Chunk;
using test::data_chunk;
using test::extensible_body;
using test::FmtFields;
using test::fmt_chunk;
using test::wav_image;

// Format tag, channel count, bit depth and rate share this one message, so a test that expects it
// cannot tell which of them was refused; the rest of the image has to be valid.
constexpr const char* kNeedsPcm = "needs PCM, mono, 16 or 24 bit, 8-192 kHz";

// The body is filled with a nonzero byte so that it differs from zeroed data; an odd length gets a
// pad byte when the image is built.
Chunk junk(std::size_t bytes, const std::string& id = "JUNK") { return {id, Bytes(bytes, 0x55)}; }

// fmt followed by `count` small chunks and then the data.
std::vector<Chunk> chunks_before_data(std::size_t count) {
  // The data chunk is number count + 2: a count of 14 makes it the 16th, which is still found, and
  // 15 makes it the 17th, which is not.
  std::vector<Chunk> chunks{fmt_chunk()};
  for (std::size_t i = 0; i < count; ++i) chunks.push_back(junk(2));
  chunks.push_back(data_chunk(6));
  return chunks;
}

struct Refused {
  std::string name;
  Bytes image;
  std::string message;
};

TEST(WavParse, RefusesEachFaultWithItsMessage) {
  Bytes riff_only = wav_image({});
  // A RIFF form takes 12 bytes, so 11 is the longest input that is too short to hold one.
  riff_only.resize(11);
  Bytes rifx = wav_image({fmt_chunk(), data_chunk(6)});
  rifx[3] = 'X';
  Bytes avi = wav_image({fmt_chunk(), data_chunk(6)});
  // Byte 8 starts the form type, so this leaves the RIFF tag whole and spoils only WAVE.
  avi[8] = 'A';
  Bytes trailing = wav_image({fmt_chunk(), data_chunk(6)});
  // The RIFF size is not raised with the extra byte, and cut below keeps its size while losing
  // one, so the two images miss the true length from either side.
  trailing.push_back(0);
  Bytes cut = wav_image({fmt_chunk(), data_chunk(6)});
  cut.pop_back();

  // The number after the chunk list is added to the true RIFF size. Data must come to whole
  // samples and at least one: 5 bytes at 16 bit and 4 at 24 bit are refused, as is an empty chunk.
  // Byte rate and block align must match the format, so 16 bit at 48000 Hz needs 96000 and 2. An
  // fmt chunk is judged when it is met, which is why a bad second one ends the parse although the
  // first was good.
  const std::vector<Refused> cases = {
      {"empty", {}, "not a WAV"},
      {"eleven bytes", riff_only, "not a WAV"},
      {"not RIFF", rifx, "not a WAV"},
      {"not WAVE", avi, "not a WAV"},
      {"RIFF size one short",
       wav_image({fmt_chunk(), junk(10, "LIST"), data_chunk(9)}, -1),
       "the file's length differs from its header"},
      {"RIFF size one long", wav_image({fmt_chunk(), data_chunk(6)}, 1),
       "the file's length differs from its header"},
      {"bytes after the RIFF chunk", trailing, "the file's length differs from its header"},
      {"truncated file", cut, "the file's length differs from its header"},
      {"data runs past the end",
       wav_image({fmt_chunk(), {"data", Bytes(6), 600}}),
       "a chunk runs past the end of the file"},
      {"hostile chunk size", wav_image({{"JUNK", Bytes(4), 0xFFFFFFFF}, fmt_chunk(), data_chunk(6)}),
       "a chunk runs past the end of the file"},
      {"fmt cut off by the end of the file", wav_image({{"fmt ", Bytes(10), 16}}),
       "a chunk runs past the end of the file"},
      {"fmt of 14 bytes", wav_image({{"fmt ", first_bytes(test::fmt_body({}), 14)}, data_chunk(6)}),
       "short fmt chunk"},
      {"float tag", wav_image({fmt_chunk({.tag = 3, .bits = 32}), data_chunk(8)}), kNeedsPcm},
      {"ADPCM tag", wav_image({fmt_chunk({.tag = 2, .bits = 16}), data_chunk(8)}), kNeedsPcm},
      {"stereo", wav_image({fmt_chunk({.channels = 2, .bits = 16}), data_chunk(8)}), kNeedsPcm},
      {"8 bit", wav_image({fmt_chunk({.bits = 8}), data_chunk(8)}), kNeedsPcm},
      {"32 bit", wav_image({fmt_chunk({.bits = 32}), data_chunk(8)}), kNeedsPcm},
      {"12000 Hz", wav_image({fmt_chunk({.rate = 12000}), data_chunk(6)}), kNeedsPcm},
      {"0 Hz", wav_image({fmt_chunk({.rate = 0}), data_chunk(6)}), kNeedsPcm},
      {"extensible float", wav_image({{"fmt ", extensible_body({}, test::kFloatSubFormat)}, data_chunk(6)}),
       kNeedsPcm},
      {"extensible stereo", wav_image({{"fmt ", extensible_body({.channels = 2})}, data_chunk(6)}),
       kNeedsPcm},
      {"extensible fmt of 18 bytes",
       wav_image({{"fmt ", extensible_body({}, test::kPcmSubFormat, 22, 18)}, data_chunk(6)}), kNeedsPcm},
      {"extensible fmt of 39 bytes",
       wav_image({{"fmt ", extensible_body({}, test::kPcmSubFormat, 22, 39)}, data_chunk(6)}), kNeedsPcm},
      {"extension size 21",
       wav_image({{"fmt ", extensible_body({}, test::kPcmSubFormat, 21)}, data_chunk(6)}), kNeedsPcm},
      {"extensible 8 bit", wav_image({{"fmt ", extensible_body({.bits = 8})}, data_chunk(6)}), kNeedsPcm},
      {"byte rate 48000 for 16 bit at 48000 Hz",
       wav_image({fmt_chunk({.bits = 16, .byte_rate = 48000}), data_chunk(6)}),
       "block size differs from the format"},
      {"block align 4 for 16 bit",
       wav_image({fmt_chunk({.bits = 16, .byte_rate = 192000, .block_align = 4}), data_chunk(8)}),
       "block size differs from the format"},
      {"data before fmt", wav_image({data_chunk(6), fmt_chunk()}), "data before the format chunk"},
      {"a refused later fmt ends the parse",
       wav_image({fmt_chunk(), fmt_chunk({.channels = 2}), data_chunk(6)}), kNeedsPcm},
      {"empty data", wav_image({fmt_chunk(), data_chunk(0)}), "incomplete data"},
      {"5 bytes of 16 bit", wav_image({fmt_chunk({.bits = 16}), data_chunk(5)}), "incomplete data"},
      {"4 bytes of 24 bit", wav_image({fmt_chunk(), data_chunk(4)}), "incomplete data"},
      {"no data at all", wav_image({fmt_chunk(), junk(4)}), "no data chunk"},
      {"data as the 17th chunk", wav_image(chunks_before_data(15)), "no data chunk"},
      {"data hidden by a missing pad byte",
       wav_image({fmt_chunk(), {"JUNK", Bytes(3), std::nullopt, false}, data_chunk(6)}), "no data chunk"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<WavInfo> parsed = parse_wav(c.image);
    // Stops here on an unexpected success, since reading the error of a result that holds a value
    // is not allowed.
    ASSERT_FALSE(parsed.has_value());
    // All refusals share one code; only the detail text tells them apart.
    EXPECT_EQ(parsed.error().code, ErrorCode::WavCorrupt);
    EXPECT_EQ(parsed.error().params, Json({{"detail", c.message}}));
  }
}

// The expected info lists the offset of the first data byte, the offset just past the last, the
// seconds, the bytes per sample and the rate.
struct Accepted {
  std::string name;
  Bytes image;
  WavInfo info;
};

TEST(WavParse, LocatesTheAudioOfAcceptedFiles) {
  // The form is 12 bytes, the chunk header 8 and the plain fmt body 16, so the next chunk header
  // starts at 36.
  constexpr std::size_t kFmtEnd = 12 + 8 + 16;
  // Offsets are summed from chunk sizes: a 10-byte LIST takes 18 with its header, so data starts
  // at 36 + 18 + 8 = 62. Fourteen small chunks of 10 bytes each move it to 36 + 140 + 8 = 184. A
  // pad byte counts towards the next offset but not the data range, so three data bytes end at
  // start + 3 even with a chunk after them.
  const std::vector<Accepted> cases = {
      {"24 bit at 48000 Hz with LIST between fmt and data",
       wav_image({fmt_chunk(), junk(10, "LIST"), data_chunk(144000)}),
       {kFmtEnd + 18 + 8, kFmtEnd + 18 + 8 + 144000, 1.0, 3, 48000}},
      {"16 bit at 44100 Hz", wav_image({fmt_chunk({.rate = 44100, .bits = 16}), data_chunk(44100)}),
       {kFmtEnd + 8, kFmtEnd + 8 + 44100, 0.5, 2, 44100}},
      {"extensible PCM", wav_image({{"fmt ", extensible_body({.rate = 16000, .bits = 16})}, data_chunk(8000)}),
       {12 + 8 + 40 + 8, 12 + 8 + 40 + 8 + 8000, 0.25, 2, 16000}},
      {"plain PCM with an 18-byte fmt", wav_image({{"fmt ", [] {
                                                      Bytes body = test::fmt_body({.bits = 16});
                                                      // Appends an extension size of zero, which makes the
                                                      // body 18 bytes and moves the data two bytes further
                                                      // on.
                                                      test::put_u16(body, 0);
                                                      return body;
                                                    }()},
                                                   data_chunk(4)}),
       {12 + 8 + 18 + 8, 12 + 8 + 18 + 8 + 4, 4.0 / 2 / 48000, 2, 48000}},
      {"odd chunk followed by its pad byte", wav_image({junk(3), fmt_chunk(), data_chunk(6)}),
       {12 + 12 + 24 + 8, 12 + 12 + 24 + 8 + 6, 2.0 / 48000, 3, 48000}},
      {"a later fmt replaces the earlier",
       wav_image({fmt_chunk({.rate = 8000, .bits = 16}), fmt_chunk({.rate = 96000}), data_chunk(6)}),
       {kFmtEnd + 24 + 8, kFmtEnd + 24 + 8 + 6, 2.0 / 96000, 3, 96000}},
      {"data as the 16th chunk", wav_image(chunks_before_data(14)),
       {kFmtEnd + 14 * 10 + 8, kFmtEnd + 14 * 10 + 8 + 6, 2.0 / 48000, 3, 48000}},
      {"chunks after the data", wav_image({fmt_chunk(), data_chunk(3), junk(20)}),
       {kFmtEnd + 8, kFmtEnd + 8 + 3, 1.0 / 48000, 3, 48000}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<WavInfo> parsed = parse_wav(c.image);
    ASSERT_TRUE(parsed.has_value()) << error_text(parsed.error());
    EXPECT_EQ(*parsed, c.info);
  }
}

TEST(WavParse, AcceptsExactlyTheTwelveRates) {
  // Rates form a fixed list, not a range, although the message names 8-192 kHz: 12000 Hz lies
  // inside and is refused above.
  const std::vector<std::uint32_t> rates = {8000,  11025, 16000, 22050,  24000,  32000,
                                            44100, 48000, 88200, 96000, 176400, 192000};
  for (const std::uint32_t rate : rates) {
    SCOPED_TRACE(rate);
    // At two bytes a sample, rate * 2 bytes are exactly one second, so the length is 1.0 at each
    // rate.
    const Result<WavInfo> parsed = parse_wav(wav_image({fmt_chunk({.rate = rate, .bits = 16}), data_chunk(rate * 2)}));
    ASSERT_TRUE(parsed.has_value()) << error_text(parsed.error());
    EXPECT_EQ(parsed->rate, rate);
    EXPECT_EQ(parsed->seconds, 1.0);
  }
  // Takes the neighbours of 8000, a value between two listed rates and one above the highest, so
  // neither rounding to a near rate nor a plain range check would pass.
  for (const std::uint32_t rate : {7999u, 8001u, 44000u, 384000u}) {
    SCOPED_TRACE(rate);
    // Two bytes are one whole 16-bit sample, which leaves the rate as the only thing to refuse.
    const Result<WavInfo> parsed = parse_wav(wav_image({fmt_chunk({.rate = rate, .bits = 16}), data_chunk(2)}));
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().params, Json({{"detail", kNeedsPcm}}));
  }
}

}  // namespace
}  // namespace dubdesk
