// The float WAV writer: its 94-byte head, the sizes patched at the end (RIFF while they fit
// in 32 bits, RF64 with ds64 beyond, through the patches a forged size gives), the peak
// measured across writes that split samples, an abandoned file, and a device that is full.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio_file/f32_wav_file.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Walks from the highest byte down, so each shift makes room for the next lower one: the bytes 80
// BB 00 00 give 0xBB80, which is 48000. The range is not checked, so a caller makes sure the
// vector holds at + size bytes; size may be at most 8.
std::uint64_t le_at(const Bytes& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The four bytes must lie inside the vector; the tests assert a file's or head's size before they
// read from it, or use a head of fixed length.
std::string tag_at(const Bytes& bytes, std::size_t at) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

Bytes file_bytes(const std::filesystem::path& file) {
  const std::string text = testing::read_bytes(file);
  return Bytes(text.begin(), text.end());
}

// Gives the samples' own memory, four bytes each in the host's order, which is the form the tests
// hand to write_all and expect to find after the head.
Bytes floats(const std::vector<float>& samples) {
  Bytes out(samples.size() * 4);
  if (!out.empty()) std::memcpy(out.data(), samples.data(), out.size());  // no null to memcpy
  return out;
}

// The head with the patches of a finish over that many data bytes applied.
Bytes patched_head(std::uint16_t channels, std::uint64_t data) {
  Bytes head = float_wav_head(channels);
  for (const HeadPatch& patch : float_wav_patches(channels, data)) {
    // Patches overwrite bytes in place and never lengthen the head, so each one has to end within
    // it.
    std::copy(patch.bytes.begin(), patch.bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(patch.offset));
  }
  return head;
}

TEST(FloatWavHead, IsTheFixedLayoutWithEverySizeZero) {
  for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
    SCOPED_TRACE(channels);
    const Bytes head = float_wav_head(channels);
    ASSERT_EQ(head.size(), kFloatWavHeadBytes);
    EXPECT_EQ(tag_at(head, 0), "RIFF");
    EXPECT_EQ(le_at(head, 4, 4), 0u);
    EXPECT_EQ(tag_at(head, 8), "WAVE");
    // The JUNK chunk keeps room for the ds64 chunk that a wide file needs: both start at 12 and
    // declare a body of 28 bytes, so nothing after them moves when one turns into the other.
    EXPECT_EQ(tag_at(head, 12), "JUNK");
    EXPECT_EQ(le_at(head, 16, 4), 28u);
    for (std::size_t at = 20; at < 48; ++at) EXPECT_EQ(head[at], 0u) << at;
    EXPECT_EQ(tag_at(head, 48), "fmt ");
    // The body is the usual 16 bytes plus a two-byte extension size, which is the zero read at 72.
    // Format tag 3 stands for IEEE float.
    EXPECT_EQ(le_at(head, 52, 4), 18u);
    EXPECT_EQ(le_at(head, 56, 2), 3u);
    EXPECT_EQ(le_at(head, 58, 2), channels);
    EXPECT_EQ(le_at(head, 60, 4), 48000u);
    // Bytes per second are channels times four bytes times the rate, so stereo gives 2 * 4 * 48000
    // = 384000.
    EXPECT_EQ(le_at(head, 64, 4), channels * 4u * 48000u);
    EXPECT_EQ(le_at(head, 68, 2), channels * 4u);
    EXPECT_EQ(le_at(head, 70, 2), 32u);
    EXPECT_EQ(le_at(head, 72, 2), 0u);
    EXPECT_EQ(tag_at(head, 74), "fact");
    EXPECT_EQ(le_at(head, 78, 4), 4u);
    EXPECT_EQ(le_at(head, 82, 4), 0u);
    EXPECT_EQ(tag_at(head, 86), "data");
    EXPECT_EQ(le_at(head, 90, 4), 0u);
  }
}

TEST(FloatWavHead, TurnsIntoRf64OnlyPastTheRiffLimit) {
  // The RIFF size leaves out its own tag and size field, so it is the data plus 94 - 8 = 86 bytes.
  // The largest data that fits is therefore 2^32 - 1 - 86, and one byte more needs the wide form.
  constexpr std::uint64_t kLastRiff = (std::uint64_t{1} << 32) - 87;
  struct Case {
    std::uint64_t data;
    std::uint16_t channels;
    bool wide;
  };
  const std::vector<Case> cases = {
      {0, 2, false},          {384000, 2, false},       {kLastRiff, 2, false},
      {kLastRiff + 1, 2, true}, {kLastRiff + 1, 1, true}, {8'000'000'001ull, 2, true},
      {10, 2, false},  // not whole frames: the frame count rounds down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::vector<HeadPatch> patches = float_wav_patches(c.channels, c.data);
    // In the narrow form only the fields at 4, 82 and 90 may differ from the blank head; the wide
    // form also changes the tags at 0 and 12 and fills the ds64 body.
    EXPECT_EQ(patches.size(), c.wide ? 5u : 3u);
    const Bytes head = patched_head(c.channels, c.data);
    // Integer division drops a partial frame: 10 bytes of stereo at 8 bytes a frame count as one
    // frame.
    const std::uint64_t frames = c.data / (c.channels * 4u);
    EXPECT_EQ(tag_at(head, 8), "WAVE");
    EXPECT_EQ(tag_at(head, 48), "fmt ");
    EXPECT_EQ(tag_at(head, 74), "fact");
    EXPECT_EQ(tag_at(head, 86), "data");
    if (c.wide) {
      EXPECT_EQ(tag_at(head, 0), "RF64");
      // In an RF64 file a 32-bit size of all ones sends the reader to the ds64 chunk for the true
      // value, so the three old fields hold it while ds64 carries the numbers.
      EXPECT_EQ(le_at(head, 4, 4), 0xFFFFFFFFu);
      EXPECT_EQ(tag_at(head, 12), "ds64");
      EXPECT_EQ(le_at(head, 16, 4), 28u);
      // The ds64 body is the RIFF size, the data size and the frame count at 64 bits each, then a
      // 32-bit table length of zero: 8 + 8 + 8 + 4 = 28 bytes.
      EXPECT_EQ(le_at(head, 20, 8), c.data + 86);
      EXPECT_EQ(le_at(head, 28, 8), c.data);
      EXPECT_EQ(le_at(head, 36, 8), frames);
      EXPECT_EQ(le_at(head, 44, 4), 0u);
      EXPECT_EQ(le_at(head, 82, 4), 0xFFFFFFFFu);
      EXPECT_EQ(le_at(head, 90, 4), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(tag_at(head, 0), "RIFF");
      EXPECT_EQ(le_at(head, 4, 4), c.data + 86);
      EXPECT_EQ(tag_at(head, 12), "JUNK");
      for (std::size_t at = 20; at < 48; ++at) EXPECT_EQ(head[at], 0u) << at;
      EXPECT_EQ(le_at(head, 82, 4), frames);
      EXPECT_EQ(le_at(head, 90, 4), c.data);
    }
  }
  // At the limit a plain RIFF size is itself all ones, the same value that marks a wide file, so a
  // reader has to tell the two forms apart by the tag and not by this field.
  EXPECT_EQ(le_at(patched_head(2, kLastRiff), 4, 4), 0xFFFFFFFFu);
}

TEST(FloatWavPeak, ReportsDecibelsToOneDecimal) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> samples;
    Json peak;
  };
  // The peak is 20 log10 of the largest magnitude, rounded to a tenth: 0.5 gives -6.02 and so
  // -6.0, and 2.0 gives 6.0, as values above full scale are not clipped. It is null where no
  // finite decibel value exists, which covers no samples, silence, only NaN and an infinite
  // sample.
  const std::vector<Case> cases = {
      {"no sample", {}, nullptr},
      {"silence", {0.0f, -0.0f, 0.0f}, nullptr},
      {"full scale", {0.25f, 1.0f}, 0.0},
      {"negative full scale", {-1.0f, 0.5f}, 0.0},
      {"half", {0.5f, -0.125f}, -6.0},
      {"twice full scale", {-2.0f, 1.0f}, 6.0},
      {"a NaN passed over", {nan, 0.5f, nan}, -6.0},
      {"only NaN", {nan, nan}, nullptr},
      {"infinite", {0.5f, -inf}, nullptr},
      {"a tenth", {0.1f}, -20.0},
  };
  testing::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses one path, so creating the sink has to cut off what the case before left;
    // otherwise a shorter case would fail the size check below.
    auto sink = create_float_wav(dir / "peak.wav", 1);
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->write_all(floats(c.samples)));
    // finish is called on an rvalue and uses the sink up, so nothing touches the sink after it.
    const auto summary = std::move(*sink).finish();
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(*summary, (Json{{"peak", c.peak}}));
    // NaN and infinite samples are written as they came.
    const Bytes file = file_bytes(dir / "peak.wav");
    ASSERT_EQ(file.size(), kFloatWavHeadBytes + c.samples.size() * 4);
    EXPECT_EQ(Bytes(file.begin() + kFloatWavHeadBytes, file.end()), floats(c.samples));
  }
}

TEST(FloatWavSink, WritesTheSamplesAfterTheHeadAndPatchesTheSizes) {
  testing::TempFolder dir;
  {
    auto empty = create_float_wav(dir / "empty.wav", 2);
    ASSERT_TRUE(empty);
    const auto summary = std::move(*empty).finish();
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, (Json{{"peak", nullptr}}));
    const Bytes file = file_bytes(dir / "empty.wav");
    ASSERT_EQ(file.size(), 94u);
    // With no data the RIFF size is still 86, the rest of the head after its first eight bytes.
    EXPECT_EQ(le_at(file, 4, 4), 86u);
    EXPECT_EQ(le_at(file, 82, 4), 0u);
    EXPECT_EQ(le_at(file, 90, 4), 0u);
  }
  // Three stereo frames, the second sample split over three writes and the peak in it; a
  // write larger than the buffer passes it by.
  std::vector<float> samples = {0.1f, -0.75f, 0.2f, 0.3f, -0.4f, 0.5f};
  std::vector<float> big(300000, 0.25f);
  const Bytes small = floats(samples);
  auto sink = create_float_wav(dir / "split.wav", 2);
  ASSERT_TRUE(sink);
  // The second sample fills bytes 4 to 7, so the cuts at 5 and 7 give it one, two and one bytes.
  // The sink has to carry the pieces from write to write, or -0.75 would be missed and the peak
  // would come out lower.
  ASSERT_TRUE(sink->write_all(std::span(small).subspan(0, 5)));
  ASSERT_TRUE(sink->write_all(std::span(small).subspan(5, 2)));
  ASSERT_TRUE(sink->write_all(std::span(small).subspan(7)));
  ASSERT_TRUE(sink->write_all(floats(big)));
  const auto summary = std::move(*sink).finish();
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, (Json{{"peak", -2.5}}));  // 20 log10(0.75) = -2.499
  const Bytes file = file_bytes(dir / "split.wav");
  // Six small samples and 300000 big ones make 1,200,024 data bytes.
  const std::uint64_t data = (samples.size() + big.size()) * 4;
  ASSERT_EQ(file.size(), kFloatWavHeadBytes + data);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 94), patched_head(2, data));
  EXPECT_EQ(Bytes(file.begin() + 94, file.begin() + 94 + 24), small);

  // The same bytes in one write, and cut at every other place, measure alike.
  for (std::size_t cut = 1; cut < small.size(); ++cut) {
    auto again = create_float_wav(dir / "cut.wav", 2);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->write_all(std::span(small).subspan(0, cut)));
    ASSERT_TRUE(again->write_all(std::span(small).subspan(cut)));
    EXPECT_EQ(std::move(*again).finish().value(), (Json{{"peak", -2.5}})) << cut;
  }
}

TEST(FloatWavSink, LeavesTheSizesZeroWhenAbandoned) {
  testing::TempFolder dir;
  {
    // The sink goes out of scope without finish. Its eight sample bytes still have to reach the
    // file, while the head keeps the zero sizes it was created with.
    auto sink = create_float_wav(dir / "left.wav", 1);
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->write_all(floats({0.5f, 0.25f})));
  }
  const Bytes file = file_bytes(dir / "left.wav");
  ASSERT_EQ(file.size(), kFloatWavHeadBytes + 8);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 94), float_wav_head(1));
}

TEST(FloatWavSink, FailsWithTheFileNamed) {
  testing::TempFolder dir;
  // The parent folder does not exist, so creation itself fails. The error carries the file's name
  // alone, without the folder.
  const auto missing = create_float_wav(dir / "gone/a.wav", 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_code(missing.error().code), "file.writeFailed");
  EXPECT_EQ(missing.error().params["file"], "a.wav");
  EXPECT_FALSE(error_detail(missing.error()).empty());

  // The always-full device takes the file but none of its bytes: the head fails at the end.
  auto full = create_float_wav("/dev/full", 2);
  ASSERT_TRUE(full);
  // This small write succeeds because it stays in the buffer, so a caller that skips the result of
  // finish would not learn that nothing was stored.
  ASSERT_TRUE(full->write_all(floats({0.5f, 0.5f})));
  const auto finished = std::move(*full).finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(error_code(finished.error().code), "file.writeFailed");
  EXPECT_EQ(finished.error().params["file"], "full");
  EXPECT_FALSE(error_detail(finished.error()).empty());

  // A write past the buffer reaches the device at once and fails there.
  auto fuller = create_float_wav("/dev/full", 1);
  ASSERT_TRUE(fuller);
  // Two mebibytes are too much to hold back, so the refusal shows in the result of write_all
  // itself.
  EXPECT_FALSE(fuller->write_all(Bytes(2 << 20)));
}

}  // namespace
}  // namespace dubdesk
