/*
 * Streams float samples into a WAV file whose sizes are filled in at the end. The sink starts with
 * the head in its buffer, so head and samples leave in order through the same path, while each
 * accepted write adds to the byte count and the peak. Finishing drains the buffer, overwrites the
 * size fields by position, syncs and closes. The patch offsets are fixed numbers, so a change to
 * the head's layout must change them too.
 */
#include "audio_file/f32_wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/files.hpp"

namespace dubdesk {

namespace {

constexpr std::uint64_t kRiffLimit = std::numeric_limits<std::uint32_t>::max();
// The RIFF size leaves out its own tag and size field: 94 - 8 = 86 bytes of head are counted.
constexpr std::uint64_t kHeadAfterSize = kFloatWavHeadBytes - 8;

void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

// Low byte first: 48000 (0xBB80) in 4 bytes gives 80 BB 00 00.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> le_bytes(std::uint64_t value, int bytes) {
  std::vector<std::uint8_t> out;
  put_le(out, value, bytes);
  return out;
}

// Must run straight after the failed call, before another one can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes all of the bytes at the file's offset, or at `at` when it is not negative.
tl::expected<void, std::error_code> write_fd(int fd, std::span<const std::uint8_t> bytes,
                                             off_t at = -1) {
  // A write may take only part of the bytes, so the loop resumes after those done; one interrupted
  // by a signal is repeated.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = at < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                             : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                        at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

AppError write_failed(const std::filesystem::path& path, const std::error_code& cause) {
  return error_new(ErrorCode::FileWriteFailed)
      .with_string("file", file_name_text(path))
      .with_detail(cause);
}

}  // namespace

// Places the fields the patches rely on: the RIFF size at 4, the JUNK chunk at 12, the frame count
// at 82 and the data size at 90.
std::vector<std::uint8_t> float_wav_head(std::uint16_t channels) {
  const auto block = static_cast<std::uint16_t>(channels * 4);
  std::vector<std::uint8_t> out;
  out.reserve(kFloatWavHeadBytes);
  put_tag(out, "RIFF");
  put_le(out, 0, 4);
  put_tag(out, "WAVE");
  put_tag(out, "JUNK");
  put_le(out, 28, 4);
  out.insert(out.end(), 28, 0);  // the room for ds64
  put_tag(out, "fmt ");
  put_le(out, 18, 4);
  put_le(out, 3, 2);  // IEEE float
  put_le(out, channels, 2);
  put_le(out, kFloatWavRate, 4);
  put_le(out, std::uint64_t{block} * kFloatWavRate, 4);
  put_le(out, block, 2);
  put_le(out, 32, 2);
  put_le(out, 0, 2);  // no extension
  put_tag(out, "fact");
  put_le(out, 4, 4);
  put_le(out, 0, 4);
  put_tag(out, "data");
  put_le(out, 0, 4);
  return out;
}

// Needs at least one channel, since the block size divides. Up to 4294967209 data bytes the RIFF
// size still fits 32 bits; one more selects RF64.
std::vector<HeadPatch> float_wav_patches(std::uint16_t channels, std::uint64_t data_bytes) {
  const std::uint64_t block = static_cast<std::uint16_t>(channels * 4);
  const std::uint64_t frames = data_bytes / block;
  const std::uint64_t riff = data_bytes + kHeadAfterSize;
  if (riff <= kRiffLimit) {
    return {{4, le_bytes(riff, 4)}, {82, le_bytes(frames, 4)}, {90, le_bytes(data_bytes, 4)}};
  }
  std::vector<std::uint8_t> ds64;
  put_tag(ds64, "ds64");
  put_le(ds64, 28, 4);
  put_le(ds64, riff, 8);
  put_le(ds64, data_bytes, 8);
  put_le(ds64, frames, 8);
  put_le(ds64, 0, 4);  // no table of other chunk sizes
  // In RF64 the 32-bit fields hold all ones and the true values stand in ds64. Its 8 + 28 bytes
  // cover the JUNK chunk exactly, so "fmt " stays at 48.
  return {{0, {'R', 'F', '6', '4'}},
          {4, le_bytes(kRiffLimit, 4)},
          {12, std::move(ds64)},
          {82, le_bytes(kRiffLimit, 4)},
          {90, le_bytes(kRiffLimit, 4)}};
}

Json peak_level(float peak) {
  // Written as a negation so that NaN is caught along with 0 and negative values. A peak of 0.5
  // gives -6.0206, reported as -6.
  if (!(peak > 0)) return nullptr;
  const double level = std::round(std::log10(static_cast<double>(peak)) * 20 * 10) / 10;
  if (!std::isfinite(level)) return nullptr;
  return level;
}

FloatWavSink::FloatWavSink(UniqueFd file, std::filesystem::path path, std::uint16_t channels)
    : file_(std::move(file)), path_(std::move(path)), channels_(channels) {
  // The head waits in the buffer; it is no sample, neither counted nor measured.
  buffer_.reserve(kPipeWriterBuffer);
  const std::vector<std::uint8_t> head = float_wav_head(channels);
  buffer_.insert(buffer_.end(), head.begin(), head.end());
}

FloatWavSink::~FloatWavSink() {
  // No descriptor is held once finish has released it, so there is nothing left to write.
  if (file_.get() < 0) return;
  (void)drain();
}

// Empties the buffer even on failure, so bytes that could not be written are dropped and not tried
// again.
tl::expected<void, std::error_code> FloatWavSink::drain() {
  auto written = write_fd(file_.get(), buffer_);
  buffer_.clear();
  return written;
}

tl::expected<void, std::error_code> FloatWavSink::flush() { return drain(); }

// Samples may be split anywhere between calls. After 6 bytes, 4 are measured and 2 wait in carry_;
// the next call's first 2 bytes complete that sample.
void FloatWavSink::measure(std::span<const std::uint8_t> bytes) {
  float peak = peak_;
  const auto take = [&peak](const std::uint8_t* at) {
    float x;
    // Copied because the bytes need not be aligned for a float.
    std::memcpy(&x, at, 4);
    const float a = std::fabs(x);
    if (a > peak) peak = a;  // false for NaN: a NaN sample leaves the peak
  };
  std::size_t at = 0;
  if (carried_ > 0) {
    while (carried_ < 4 && at < bytes.size()) carry_[carried_++] = bytes[at++];
    // Too few bytes even now to complete the sample, so it goes on waiting.
    if (carried_ < 4) {
      peak_ = peak;
      return;
    }
    take(carry_);
    carried_ = 0;
  }
  for (; at + 4 <= bytes.size(); at += 4) take(bytes.data() + at);
  while (at < bytes.size()) carry_[carried_++] = bytes[at++];
  peak_ = peak;
}

tl::expected<void, std::error_code> FloatWavSink::write_all(std::span<const std::uint8_t> bytes) {
  // Draining before an overflow also keeps the order: a chunk large enough to bypass the buffer
  // finds it already empty.
  if (buffer_.size() + bytes.size() > kPipeWriterBuffer) {
    if (auto drained = drain(); !drained) return drained;
  }
  if (bytes.size() >= kPipeWriterBuffer) {
    if (auto written = write_fd(file_.get(), bytes); !written) return written;
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  // Reached only after the bytes were accepted, and the head never passes here, so the count is
  // sample data alone.
  data_bytes_ += bytes.size();
  measure(bytes);
  return {};
}

// The buffer must drain first: a short file's head may still be in it, and writing that later
// would put zeros over the patched sizes.
Result<Json> FloatWavSink::finish() && {
  auto done = drain();
  if (done) {
    for (const HeadPatch& patch : float_wav_patches(channels_, data_bytes_)) {
      done = write_fd(file_.get(), patch.bytes, static_cast<off_t>(patch.offset));
      if (!done) break;
    }
  }
  // Comes after the patches so that the sizes are synced along with the samples.
  if (done && ::fsync(file_.get()) != 0) done = tl::unexpected(last_error());
  // Released before closing so the destructor neither drains nor closes again. A close error is
  // reported only if nothing failed earlier, which keeps the first cause.
  const int fd = file_.release();
  if (::close(fd) != 0 && done) done = tl::unexpected(last_error());
  if (!done) return Unexpected(write_failed(path_, done.error()));
  return Json{{"peak", peak_level(peak_)}};
}

// An existing file loses its content here, and the new one stays empty until the first drain
// because the head is only buffered.
Result<FloatWavSink> create_float_wav(const std::filesystem::path& path, std::uint16_t channels) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return Unexpected(write_failed(path, last_error()));
  return FloatWavSink(std::move(fd), path, channels);
}

}  // namespace dubdesk
