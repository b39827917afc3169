#pragma once
// 32-bit float WAV read front to back as a stream: the head walked chunk by chunk up to
// "data", then whole frames until the stream ends. The sizes of the form and of "data" are
// not used, so a stream whose head was written before its length was known (a pipe, an
// RF64 file) reads the same as a finished file. Memory stays one buffer whatever the length.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "core/error.hpp"
#include "core/wav/pipe_fill.hpp"

namespace dubdesk {

struct WavStreamFormat {
  std::uint16_t channels = 0;
  std::uint16_t tag = 0;  // the format tag; the sub-format's for the extensible form
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  // What this program's float work files hold: IEEE float, 32 bits, 48 kHz.
  bool is_work_float() const { return tag == 3 && bits == 32 && rate == 48000; }
};

class FloatWavStream {
 public:
  // `buffer_bytes` at least one frame of 64 channels.
  FloatWavStream(ByteReader& reader, std::size_t buffer_bytes);

  // Walks the head to the first sample. None when the form is not "RIFF", "RF64" or "BW64"
  // of "WAVE", a chunk before "data" is larger than 1 MiB, the stream ends first, or no
  // "fmt " of at least 4 bytes gave 1 to 64 channels. The fields past the channel count
  // are 0 when the format chunk is too short to hold them.
  std::optional<WavStreamFormat> read_head();

  // Whole frames into `into` (its size a multiple of the channel count), their count; 0
  // at the end of the stream or after a read failure. A trailing part of a frame is dropped.
  std::size_t read_frames(std::span<float> into);

 private:
  bool read(std::span<std::uint8_t> into);
  bool skip(std::size_t count);
  bool refill();

  ByteReader& reader_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  std::uint16_t channels_ = 0;
};

// A float WAV file opened and read through a 1 MiB buffer, positioned at its first sample.
class FloatWavReader {
 public:
  const WavStreamFormat& format() const;
  unsigned channels() const { return format().channels; }
  std::size_t read_frames(std::span<float> into);

 private:
  struct Open;
  explicit FloatWavReader(std::unique_ptr<Open> open);
  friend Result<FloatWavReader> open_float_wav_reader(const std::filesystem::path& path);
  std::shared_ptr<Open> open_;
};

// "media.audioUnreadable" with "file" (the name) and "detail" when the file cannot be
// opened, with "file" alone when its head is not as FloatWavStream::read_head wants it.
Result<FloatWavReader> open_float_wav_reader(const std::filesystem::path& path);

}  // namespace dubdesk
