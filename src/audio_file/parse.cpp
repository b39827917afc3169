/*
 * Accepts a WAV image only when its headers agree with each other and with its length, then
 * reports where the samples lie. parse_wav checks the form and total size and walks the chunks;
 * check_fmt vets each "fmt " and hands back the rate and block align by which "data" is measured.
 * The first "data" chunk ends the walk, so later chunks are not looked at.
 */
#include "audio_file/parse.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "audio_file/little_endian.hpp"
#include "audio_file/riff.hpp"
#include "audio_file/supported_rates.hpp"

namespace dubdesk {
namespace {

// A take can hold metadata chunks, but never so many that the audio lies further out.
constexpr std::size_t kMaxChunks = 16;

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::string_view kNeedsPcm = "needs PCM, mono, 16 or 24 bit, 8-192 kHz";

Unexpected corrupt(std::string_view message) {
  return Unexpected(error_new(ErrorCode::WavCorrupt).with_detail(message));
}

struct Format {
  std::uint32_t rate = 0;
  std::uint16_t block_align = 0;
};

Result<Format> check_fmt(std::span<const std::uint8_t> body) {
  if (body.size() < 16) return corrupt("short fmt chunk");
  const std::uint16_t tag = read_u16le(body, 0);
  const std::uint16_t channels = read_u16le(body, 2);
  const std::uint32_t rate = read_u32le(body, 4);
  const std::uint32_t byte_rate = read_u32le(body, 8);
  const std::uint16_t block_align = read_u16le(body, 12);
  const std::uint16_t bits = read_u16le(body, 14);

  // The 40 bytes are the 16 common ones, a 2-byte extension size and the 22-byte extension, whose
  // last 16 bytes are the sub-format.
  if (tag == kTagExtensible) {
    // Valid bits and channel mask are not looked at.
    if (body.size() < 40 || read_u16le(body, 16) < 22 ||
        !std::equal(kPcmSubFormat.begin(), kPcmSubFormat.end(), body.begin() + 24)) {
      return corrupt(kNeedsPcm);
    }
  } else if (tag != kTagPcm) {
    return corrupt(kNeedsPcm);
  }
  if (channels != 1 || (bits != 16 && bits != 24) || !is_supported_rate(rate)) {
    return corrupt(kNeedsPcm);
  }
  // With one channel a frame is one sample: 24 bit at 48000 Hz needs block align 3 and byte rate
  // 144000.
  if (block_align != bits / 8 || byte_rate != std::uint64_t{rate} * block_align) {
    return corrupt("block size differs from the format");
  }
  return Format{rate, block_align};
}

}  // namespace

Result<WavInfo> parse_wav(std::span<const std::uint8_t> image) {
  const std::size_t n = image.size();
  if (wave_form(image) != WaveForm::Riff) return corrupt("not a WAV");
  // The RIFF size leaves out the 8 bytes of its tag and itself, so a 1044-byte image must declare
  // 1036. The sum is 64-bit because a size near 2^32 would otherwise wrap to a small number.
  if (std::uint64_t{read_u32le(image, 4)} + 8 != n) {
    return corrupt("the file's length differs from its header");
  }

  std::optional<Format> format;
  RiffChunks chunks(image);
  for (std::size_t looked = 0; looked < kMaxChunks; ++looked) {
    const std::optional<RiffChunk> chunk = chunks.next();
    if (!chunk) break;
    const std::size_t body = chunk->body();
    // next() found the whole header inside the image, so n - body cannot wrap. This has to come
    // before the subspan below.
    if (chunk->size > n - body) return corrupt("a chunk runs past the end of the file");

    if (chunk->is("fmt ")) {
      auto checked = check_fmt(image.subspan(body, chunk->size));
      if (!checked) return Unexpected(std::move(checked).error());
      format = *checked;
    } else if (chunk->is("data")) {
      if (!format) return corrupt("data before the format chunk");
      // check_fmt lets through only block aligns 2 and 3, so the remainder never divides by zero.
      if (chunk->size == 0 || chunk->size % format->block_align != 0) {
        return corrupt("incomplete data");
      }
      return WavInfo{
          .data_start = body,
          .data_end = body + chunk->size,
          .seconds = static_cast<double>(chunk->size) / format->block_align / format->rate,
          .block_align = format->block_align,
          .rate = format->rate,
      };
    }
  }
  // Also reached when the first 16 chunks hold no "data".
  return corrupt("no data chunk");
}

}  // namespace dubdesk
