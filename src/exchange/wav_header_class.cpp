/*
 * Classifies a take from its first bytes: a walk over the RIFF chunks remembers the format fields
 * until the data chunk supplies the declared length.
 */
#include "exchange/wav_header_class.hpp"

#include <optional>

#include "audio_file/little_endian.hpp"
#include "audio_file/riff.hpp"
#include "audio_file/supported_rates.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kFmtBytes = 24;  // the chunk header and the fields read

struct Format {
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint32_t byte_rate;
  std::uint16_t bits;
};

}  // namespace

WavHeaderLook classify_wav_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 20 || wave_form(bytes) != WaveForm::Riff) return {};
  std::optional<Format> format;
  RiffChunks chunks(bytes);
  while (const auto chunk = chunks.next()) {
    // The offset is that of the chunk header, so the fields start 8 bytes in; the last one read,
    // the bits at 22, ends at 24.
    if (chunk->is("fmt ") && chunk->at + kFmtBytes <= bytes.size()) {
      format = Format{read_u16le(bytes, chunk->at + 8), read_u16le(bytes, chunk->at + 10),
                      read_u32le(bytes, chunk->at + 12), read_u32le(bytes, chunk->at + 16),
                      read_u16le(bytes, chunk->at + 22)};
    } else if (chunk->is("data")) {
      if (!format) return {};
      const bool studio = (format->tag == 1 || format->tag == 0xFFFE) && format->channels == 1 &&
                          (format->bits == 16 || format->bits == 24) && is_supported_rate(format->rate);
      // Uses the declared size, though the bytes given may end long before the audio does: 288000
      // bytes at 144000 per second are 2 s. A byte rate of 0 gives 0 instead of a division by
      // zero.
      const double seconds =
          format->byte_rate == 0 ? 0.0 : static_cast<double>(chunk->size) / format->byte_rate;
      return {studio ? WavHeaderClass::Studio : WavHeaderClass::Other, seconds};
    }
  }
  return {};
}

}  // namespace dubdesk
