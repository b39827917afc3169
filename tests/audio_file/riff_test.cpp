/*
 * Walks the chunks of a RIFF image one header at a time and tells the RIFF, 64-bit and foreign
 * forms apart. The walk helper gathers what the iterator gives until it runs dry, so a case can
 * compare the complete list, including where the walk stopped.
 */
#include "audio_file/riff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_file/wav_builder.hpp"

namespace dubdesk {
namespace {

using test::Bytes;
using test::first_bytes;
using test::wav_image;

// The offset is that of the chunk's header, not of its body, and the size is the declared one,
// which may exceed the bytes present.
struct Seen {
  std::string id;
  std::size_t at;
  std::uint32_t size;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> walk(const Bytes& bytes) {
  std::vector<Seen> seen;
  RiffChunks chunks(bytes);
  while (const auto chunk = chunks.next()) seen.push_back({std::string(chunk->id), chunk->at, chunk->size});
  return seen;
}

TEST(RiffChunks, WalksHeadersAcrossPadBytesAndStopsAtTheEnd) {
  const Bytes odd_then_data = wav_image({{"JUNK", Bytes(3)}, {"data", Bytes(6)}});
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<Seen> seen;
  };
  // The first chunk follows the 12-byte form, and the next comes after header, body and pad: 12 +
  // 8 + 3 + 1 = 24. Without the pad the real header sits at 23, so reading at 24 takes "ata" and
  // the low size byte 6 as the id. A header at 24 needs 32 bytes, so 31 hide it and 32 show it
  // without its body.
  const std::vector<Case> cases = {
      {"the pad byte after an odd body is stepped over", odd_then_data,
       {{"JUNK", 12, 3}, {"data", 24, 6}}},
      {"an odd last body without its pad byte", wav_image({{"fmt ", Bytes(2)}, {"data", Bytes(5), {}, false}}),
       {{"fmt ", 12, 2}, {"data", 22, 5}}},
      // The next header is read one byte late, where its pad byte was expected.
      {"a missing pad byte misreads the next header", wav_image({{"JUNK", Bytes(3), {}, false}, {"data", Bytes(6)}}),
       {{"JUNK", 12, 3}, {std::string("ata\x06", 4), 24, 0}}},
      {"a header cut short is no chunk", first_bytes(odd_then_data, 31), {{"JUNK", 12, 3}}},
      {"a body past the end is given with its declared size (a file's head)",
       first_bytes(odd_then_data, 32), {{"JUNK", 12, 3}, {"data", 24, 6}}},
      {"a hostile size ends the walk without wrapping",
       wav_image({{"JUNK", Bytes(4), 0xFFFFFFFF}, {"data", Bytes(6)}}), {{"JUNK", 12, 0xFFFFFFFF}}},
      {"no chunk after the form", wav_image({}), {}},
      {"fewer bytes than the form", Bytes(8), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walk(c.bytes), c.seen) << c.name;
  }
}

TEST(RiffChunks, KnowsTheFormsOfAWave) {
  const Bytes wave = wav_image({});
  // Overwrites four bytes of a bare form and keeps its length, so a changed result can come only
  // from the tag.
  const auto with_tag = [&wave](const std::string& tag, std::size_t at) {
    Bytes bytes = wave;
    std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  EXPECT_EQ(wave_form(wave), WaveForm::Riff);
  EXPECT_EQ(wave_form(with_tag("RF64", 0)), WaveForm::Riff64);
  EXPECT_EQ(wave_form(with_tag("BW64", 0)), WaveForm::Riff64);
  EXPECT_EQ(wave_form(with_tag("RIFX", 0)), WaveForm::None);
  EXPECT_EQ(wave_form(with_tag("AVI ", 8)), WaveForm::None);
  EXPECT_EQ(wave_form(first_bytes(wave, 11)), WaveForm::None);
}

}  // namespace
}  // namespace dubdesk
