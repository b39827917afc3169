// The float WAV head: a RIFF form while the sizes fit in 32 bits, RF64 with its 64-bit
// sizes beyond, the head's length the same in both so the samples never move.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_file/f32_wav_file.hpp"

namespace dubdesk {
namespace {

std::uint64_t le_at(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::string tag_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

TEST(F32WavHead, SwitchesToRf64PastTheRiffLimit) {
  struct Case {
    std::uint64_t data;
    bool wide;
  };
  const std::uint64_t last_fit = 0xFFFFFFFFull - (kF32WavHeadBytes - 8);
  for (const Case c : {Case{0, false}, Case{384000, false}, Case{last_fit, false},
                       Case{last_fit + 8, true}, Case{8'000'000'000ull, true}}) {
    SCOPED_TRACE(c.data);
    const std::vector<std::uint8_t> head = f32_wav_head(2, 48000, c.data);
    ASSERT_EQ(head.size(), kF32WavHeadBytes);
    EXPECT_EQ(tag_at(head, 0), c.wide ? "RF64" : "RIFF");
    EXPECT_EQ(tag_at(head, 8), "WAVE");
    EXPECT_EQ(tag_at(head, 12), c.wide ? "ds64" : "JUNK");
    EXPECT_EQ(le_at(head, 16, 4), 28u);
    EXPECT_EQ(tag_at(head, 48), "fmt ");
    EXPECT_EQ(le_at(head, 56, 2), 3u);
    EXPECT_EQ(le_at(head, 58, 2), 2u);
    EXPECT_EQ(le_at(head, 60, 4), 48000u);
    EXPECT_EQ(le_at(head, 64, 4), 384000u);
    EXPECT_EQ(le_at(head, 68, 2), 8u);
    EXPECT_EQ(le_at(head, 70, 2), 32u);
    EXPECT_EQ(tag_at(head, 74), "fact");
    EXPECT_EQ(tag_at(head, 86), "data");
    const std::uint64_t riff = kF32WavHeadBytes - 8 + c.data;
    if (c.wide) {
      EXPECT_EQ(le_at(head, 4, 4), 0xFFFFFFFFu);
      EXPECT_EQ(le_at(head, 20, 8), riff);
      EXPECT_EQ(le_at(head, 28, 8), c.data);
      EXPECT_EQ(le_at(head, 36, 8), c.data / 8);
      EXPECT_EQ(le_at(head, 90, 4), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(le_at(head, 4, 4), riff);
      for (std::size_t at : {20u, 28u, 36u}) EXPECT_EQ(le_at(head, at, 8), 0u);
      EXPECT_EQ(le_at(head, 82, 4), c.data / 8);
      EXPECT_EQ(le_at(head, 90, 4), c.data);
    }
  }
}

}  // namespace
}  // namespace dubdesk
