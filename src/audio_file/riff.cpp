/*
 * Recognises the WAVE form of a head and steps through its chunks by their declared sizes.
 * RiffChunks::next reads one header through riff_chunk_at, then moves its offset past the body and
 * pad byte.
 */
#include "audio_file/riff.hpp"

#include "audio_file/little_endian.hpp"

namespace dubdesk {
namespace {

// True when the four bytes at `at` spell `tag` (a four-character chunk identifier).
bool tag_at(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

}  // namespace

WaveForm wave_form(std::span<const std::uint8_t> head) {
  // The size test comes first because tag_at does not check bounds.
  if (head.size() < kRiffFormBytes || !tag_at(head, 8, "WAVE")) return WaveForm::None;
  if (tag_at(head, 0, "RIFF")) return WaveForm::Riff;
  if (tag_at(head, 0, "RF64") || tag_at(head, 0, "BW64")) return WaveForm::Riff64;
  return WaveForm::None;
}

RiffChunk riff_chunk_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return RiffChunk{
      .at = at,
      .size = read_u32le(bytes, at + 4),
      .id = std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4),
  };
}

std::optional<RiffChunk> RiffChunks::next() {
  // A body running past the bytes leaves at_ beyond their end, which stops the walk here on the
  // next call.
  if (at_ + kChunkHeaderBytes > bytes_.size()) return std::nullopt;
  const RiffChunk chunk = riff_chunk_at(bytes_, static_cast<std::size_t>(at_));
  at_ = chunk.end();
  return chunk;
}

}  // namespace dubdesk
