/*
 * Turns the data range of a WAV image into floats and checks the values bit for bit. The first and
 * last tests let parse_wav find the range, so they cover both steps together; the middle one
 * builds the range by hand to reach values at its edges. The last takes its cases from a JSON
 * table.
 */
#include "audio_file/samples.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_file/wav_builder.hpp"
#include "core/json/json.hpp"

namespace dubdesk {
namespace {

using test::Bytes;

struct Conversion {
  std::string name;
  std::uint16_t bits;
  Bytes data;
  std::vector<float> samples;
};

TEST(WavSamples, ConvertsSixteenAndTwentyFourBitExactly) {
  // Samples are little-endian signed integers divided by 2^15 or 2^23: 00 80 is -32768 and gives
  // -1.0, while FF 7F is 32767 and stays just under 1. A float holds 24 significant bits, so each
  // result is exact and can be compared with ==.
  const std::vector<Conversion> cases = {
      {"16 bit full scale", 16, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 0.999969482421875f}},
      {"16 bit smallest steps", 16, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {0x1p-15f, -0x1p-15f, 0.0f}},
      {"16 bit byte order", 16, {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
      {"24 bit full scale", 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, {-1.0f, 0.99999988079071044921875f}},
      {"24 bit smallest steps", 24, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, {0x1p-23f, -0x1p-23f}},
      {"24 bit byte order", 24, {0x03, 0x02, 0x01, 0x00, 0x00, 0xC0}, {0x010203 * 0x1p-23f, -0.5f}},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes image = test::wav_image({test::fmt_chunk({.bits = c.bits}), {"data", c.data}});
    const Result<WavInfo> info = parse_wav(image);
    ASSERT_TRUE(info.has_value()) << error_text(info.error());
    EXPECT_EQ(wav_samples_f32(image, *info), c.samples);
  }
}

// The info is written by hand because the cases need ranges past the image and frame sizes of 0
// and 4.
struct Framing {
  std::string name;
  WavInfo info;
  std::vector<float> samples;
};

TEST(WavSamples, TakesWholeFramesOfTheDataRangeOnly) {
  // Seven bytes of 0x40 after a four-byte lead: 24-bit frames 0x404040 and a partial one.
  Bytes image = {0x11, 0x22, 0x33, 0x44, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
  const float f24 = 0x404040 * 0x1p-23f;
  const float f16 = 0x4040 * 0x1p-15f;
  // The first two numbers are the start and the end past the last byte. Seven bytes from 4 to 11
  // hold two 3-byte frames or three 2-byte ones, and the range 1 to 4 reads 22 33 44 as 0x443322.
  // An unknown frame size still sets the count, 8 / 4 = 2 zeros, and a size of zero must not be
  // divided by.
  const std::vector<Framing> cases = {
      {"partial last frame dropped", {4, 11, 0, 3, 48000}, {f24, f24}},
      {"16 bit over the same bytes", {4, 11, 0, 2, 48000}, {f16, f16, f16}},
      {"range starts at its offset", {1, 4, 0, 3, 48000}, {0x443322 * 0x1p-23f}},
      {"other frame sizes give zeros", {3, 11, 0, 4, 48000}, {0.0f, 0.0f}},
      {"no frame size gives nothing", {4, 11, 0, 0, 48000}, {}},
      {"a range past the image is cut to it", {4, 4096, 0, 3, 48000}, {f24, f24}},
      {"a range starting past the image is empty", {100, 200, 0, 2, 48000}, {}},
  };
  for (const Framing& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wav_samples_f32(image, c.info), c.samples);
  }
}

Bytes from_hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits += c;
  }
  // Takes digits in pairs, so "0a ff" gives two bytes; a single digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The page's reader meets the same table (web/test/audio/wav_reader.test.ts).
TEST(WavSamples, MeetTheSharedReadTable) {
  // The table is found from this source file's own path, so the source tree has to be in place
  // where the test runs.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
                  "wav24_cases.json");
  ASSERT_TRUE(in);
  const Json table = Json::parse(in);
  // An empty table would let the loop pass without checking anything.
  ASSERT_FALSE(table["reads"].empty());
  for (const Json& c : table["reads"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Bytes image = from_hex(c["image"].get<std::string>());
    const Result<WavInfo> parsed = parse_wav(image);
    // An entry with an error expects a refusal and has no samples to compare.
    if (c.contains("error")) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().params, Json({{"detail", c["error"]}}));
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error().params.dump();
    EXPECT_EQ(parsed->rate, c["rate"].get<std::uint32_t>());
    std::vector<float> expected;
    // The table's numbers are read as doubles and narrowed to float before the exact comparison.
    for (const Json& value : c["samples"]) expected.push_back(static_cast<float>(value.get<double>()));
    EXPECT_EQ(wav_samples_f32(image, *parsed), expected);
  }
}

}  // namespace
}  // namespace dubdesk
