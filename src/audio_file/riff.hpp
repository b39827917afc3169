#pragma once
// Walking the chunks of a RIFF WAVE file: the one place that knows the form header, the
// 8-byte chunk header and the pad byte after an odd body.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dubdesk {

inline constexpr std::size_t kRiffFormBytes = 12;  // "RIFF", size, "WAVE"
inline constexpr std::size_t kChunkHeaderBytes = 8;  // identifier, body size

enum class WaveForm {
  None,
  Riff,
  Riff64,  // "RF64" or "BW64": a stream whose sizes were not known when its head was written
};

// The form that the first 12 bytes declare; None for fewer bytes or any other form.
WaveForm wave_form(std::span<const std::uint8_t> head);

struct RiffChunk {
  std::size_t at = 0;      // offset of the chunk's header
  std::uint32_t size = 0;  // of the body as declared, without the pad byte
  std::string_view id;     // the four bytes of the identifier, viewing the walked bytes

  bool is(std::string_view tag) const { return id == tag; }
  std::size_t body() const { return at + kChunkHeaderBytes; }
  // The body and its pad byte: where the next chunk's header starts.
  std::uint64_t end() const { return body() + std::uint64_t{size} + (size & 1u); }
};

// The chunk whose 8-byte header starts at `at`; the caller checks that it lies in the bytes.
RiffChunk riff_chunk_at(std::span<const std::uint8_t> bytes, std::size_t at);

// The chunks after the form header, front to back, each whose header lies in the bytes. A
// body is not checked against the end of the bytes, which may hold only a file's head.
class RiffChunks {
 public:
  explicit RiffChunks(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<RiffChunk> next();

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_ = kRiffFormBytes;
};

}  // namespace dubdesk
