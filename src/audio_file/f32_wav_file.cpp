#include "audio_file/f32_wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string_view>

namespace dubdesk {

namespace {

constexpr std::uint64_t kRiffLimit = std::numeric_limits<std::uint32_t>::max();

void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes all of the bytes at the file's offset, or at `at` when it is not negative.
tl::expected<void, std::error_code> write_fd(int fd, std::span<const std::uint8_t> bytes,
                                             off_t at = -1) {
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

}  // namespace

std::vector<std::uint8_t> f32_wav_head(unsigned channels, std::uint32_t rate,
                                       std::uint64_t data_bytes) {
  const std::uint64_t riff_bytes = kF32WavHeadBytes - 8 + data_bytes;
  const bool wide = riff_bytes > kRiffLimit;
  const std::uint32_t block = channels * 4;
  const std::uint64_t frames = data_bytes / block;
  std::vector<std::uint8_t> out;
  out.reserve(kF32WavHeadBytes);
  put_tag(out, wide ? "RF64" : "RIFF");
  put_le(out, wide ? kRiffLimit : riff_bytes, 4);
  put_tag(out, "WAVE");
  put_tag(out, wide ? "ds64" : "JUNK");
  put_le(out, 28, 4);
  put_le(out, wide ? riff_bytes : 0, 8);
  put_le(out, wide ? data_bytes : 0, 8);
  put_le(out, wide ? frames : 0, 8);
  put_le(out, 0, 4);  // no table of other chunk sizes
  put_tag(out, "fmt ");
  put_le(out, 18, 4);
  put_le(out, 3, 2);  // IEEE float
  put_le(out, channels, 2);
  put_le(out, rate, 4);
  put_le(out, std::uint64_t{rate} * block, 4);
  put_le(out, block, 2);
  put_le(out, 32, 2);
  put_le(out, 0, 2);  // no extension
  put_tag(out, "fact");
  put_le(out, 4, 4);
  put_le(out, wide || frames > kRiffLimit ? kRiffLimit : frames, 4);
  put_tag(out, "data");
  put_le(out, wide ? kRiffLimit : data_bytes, 4);
  return out;
}

F32WavFile::F32WavFile(UniqueFd file, unsigned channels, std::uint32_t rate)
    : file_(std::move(file)), channels_(channels), rate_(rate) {
  buffer_.reserve(kPipeWriterBuffer);
}

tl::expected<void, std::error_code> F32WavFile::drain() {
  auto written = write_fd(file_.get(), buffer_);
  buffer_.clear();
  return written;
}

tl::expected<void, std::error_code> F32WavFile::write_all(std::span<const std::uint8_t> bytes) {
  data_bytes_ += bytes.size();
  if (buffer_.size() + bytes.size() > kPipeWriterBuffer) {
    if (auto drained = drain(); !drained) return drained;
  }
  if (bytes.size() >= kPipeWriterBuffer) return write_fd(file_.get(), bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

Status F32WavFile::finish() {
  auto done = drain();
  if (done) done = write_fd(file_.get(), f32_wav_head(channels_, rate_, data_bytes_), 0);
  const int fd = file_.release();
  if (::close(fd) != 0 && done) done = tl::unexpected(last_error());
  if (!done) return Unexpected(error_io(done.error()));
  return {};
}

Result<F32WavFile> create_f32_wav(const std::filesystem::path& path, unsigned channels,
                                  std::uint32_t rate) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return Unexpected(error_io(last_error()));
  if (auto head = write_fd(fd.get(), f32_wav_head(channels, rate, 0)); !head) {
    return Unexpected(error_io(head.error()));
  }
  return F32WavFile(std::move(fd), channels, rate);
}

}  // namespace dubdesk
