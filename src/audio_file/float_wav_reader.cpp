/*
 * Streams 32-bit float WAV audio through one refillable buffer, reading only forward. refill alone
 * pulls from the byte source; read, skip and read_frames all drain the window between at_ and
 * filled_, so each carries on where the last one stopped. read_head has to succeed first: it sets
 * the channel count that read_frames divides by and leaves the window at the first sample.
 * open_float_wav_reader sets this up over a file descriptor and keeps the format beside the
 * stream.
 */
#include "audio_file/float_wav_reader.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "audio_file/little_endian.hpp"
#include "audio_file/riff.hpp"
#include "core/files.hpp"
#include "core/process/pipe_reader.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are copied as they lie");

// Bounds the "fmt " body held in memory as well as skipped chunks, so a damaged size field cannot
// cause a huge allocation.
constexpr std::uint32_t kMaxSkippedChunk = 1048576;
constexpr std::uint16_t kMaxChannels = 64;
constexpr std::size_t kFileBuffer = 1048576;
constexpr std::uint16_t kExtensible = 0xFFFE;

}  // namespace

// The buffer is at least 256 bytes (64 channels of 4 bytes), so capacity_ is never 0. The reader
// is kept by reference and must outlive the stream.
FloatWavStream::FloatWavStream(ByteReader& reader, std::size_t buffer_bytes)
    : reader_(reader),
      buffer_(new std::uint8_t[std::max<std::size_t>(buffer_bytes, kMaxChannels * 4)]),
      capacity_(std::max<std::size_t>(buffer_bytes, kMaxChannels * 4)) {}

// Call only with the window used up, as the buffer is overwritten from its start. A short fill
// marks the end but is still served: with a 1 MiB buffer, 1.5 MiB arrives as 1048576 and then
// 524288 bytes, and the third call returns false. A read failure counts as 0 bytes.
bool FloatWavStream::refill() {
  if (ended_) return false;
  const auto got = fill_from_pipe(reader_, std::span(buffer_.get(), capacity_));
  filled_ = got ? *got : 0;
  at_ = 0;
  ended_ = filled_ < capacity_;
  return filled_ > 0;
}

// On false, the bytes read before the end are already copied and consumed.
bool FloatWavStream::read(std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (at_ == filled_ && !refill()) return false;
    const std::size_t count = std::min(into.size() - done, filled_ - at_);
    std::memcpy(into.data() + done, buffer_.get() + at_, count);
    at_ += count;
    done += count;
  }
  return true;
}

bool FloatWavStream::skip(std::size_t count) {
  while (count > 0) {
    if (at_ == filled_ && !refill()) return false;
    const std::size_t step = std::min(count, filled_ - at_);
    at_ += step;
    count -= step;
  }
  return true;
}

std::optional<WavStreamFormat> FloatWavStream::read_head() {
  std::array<std::uint8_t, kRiffFormBytes> riff;
  if (!read(riff) || wave_form(riff) == WaveForm::None) return std::nullopt;
  std::optional<WavStreamFormat> format;
  std::vector<std::uint8_t> body;
  for (;;) {
    std::array<std::uint8_t, kChunkHeaderBytes> head;
    if (!read(head)) return std::nullopt;
    const RiffChunk chunk = riff_chunk_at(head, 0);
    if (chunk.is("data")) {
      if (!format || format->channels < 1 || format->channels > kMaxChannels) return std::nullopt;
      channels_ = format->channels;
      return format;
    }
    // Tested after "data", whose size may far exceed this limit.
    if (chunk.size > kMaxSkippedChunk) return std::nullopt;
    // The body plus its pad byte: a size of 17 gives 18.
    const std::size_t rest = static_cast<std::size_t>(chunk.end() - chunk.body());
    if (!chunk.is("fmt ")) {
      if (!skip(rest)) return std::nullopt;
      continue;
    }
    body.resize(chunk.size);
    if (!read(body) || !skip(rest - chunk.size)) return std::nullopt;
    if (chunk.size < 4) continue;
    WavStreamFormat read_format{.channels = read_u16le(body, 2), .tag = read_u16le(body, 0)};
    if (chunk.size >= 16) {
      read_format.rate = read_u32le(body, 4);
      read_format.bits = read_u16le(body, 14);
    }
    // The extensible form keeps the real tag in the first two bytes of the sub-format, at 24,
    // hence the 26 bytes needed.
    if (read_format.tag == kExtensible) {
      read_format.tag = chunk.size >= 26 ? read_u16le(body, 24) : 0;
    }
    format = read_format;
  }
}

std::size_t FloatWavStream::read_frames(std::span<float> into) {
  if (channels_ == 0) return 0;
  const std::size_t frame_bytes = std::size_t{channels_} * 4;
  // Rounds down to whole frames: 11 floats in stereo give 5 frames, 40 bytes.
  const std::size_t wanted = into.size() / channels_ * frame_bytes;
  auto* out = reinterpret_cast<std::uint8_t*>(into.data());
  std::size_t done = 0;
  while (done < wanted) {
    if (at_ == filled_ && !refill()) break;
    const std::size_t count = std::min(wanted - done, filled_ - at_);
    std::memcpy(out + done, buffer_.get() + at_, count);
    at_ += count;
    done += count;
  }
  return done / frame_bytes;
}

// Member order matters: pipe uses the descriptor in file, and stream refers to pipe. Living on the
// heap keeps those references valid when the reader is moved.
struct FloatWavReader::Open {
  explicit Open(UniqueFd fd) : file(std::move(fd)), pipe(file.get()), stream(pipe, kFileBuffer) {}
  UniqueFd file;
  PipeReader pipe;
  FloatWavStream stream;
  WavStreamFormat format;
};

// The shared pointer means that copies of a reader share one stream and its position.
FloatWavReader::FloatWavReader(std::unique_ptr<Open> open) : open_(std::move(open)) {}

const WavStreamFormat& FloatWavReader::format() const { return open_->format; }

std::size_t FloatWavReader::read_frames(std::span<float> into) {
  return open_->stream.read_frames(into);
}

Result<FloatWavReader> open_float_wav_reader(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return Unexpected(error_new(ErrorCode::MediaAudioUnreadable)
                          .with_string("file", file_name_text(path))
                          .with_detail(std::error_code(errno, std::system_category())));
  }
  auto open = std::make_unique<FloatWavReader::Open>(std::move(fd));
  const auto format = open->stream.read_head();
  if (!format) {
    return Unexpected(
        error_new(ErrorCode::MediaAudioUnreadable).with_string("file", file_name_text(path)));
  }
  open->format = *format;
  return FloatWavReader(std::move(open));
}

}  // namespace dubdesk
