/*
 * Works out a WAV's length from one read of its first 4096 bytes, with the file size from fstat to
 * tell whether the data is all there. The chunk walk has to meet a usable "fmt " before "data",
 * since the rate and block align gathered there divide the data size.
 */
#include "audio_file/header_seconds.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "audio_file/little_endian.hpp"
#include "audio_file/riff.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kHeadBytes = 4096;

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path)
      // Non-blocking, so that a FIFO left where a file should be cannot hang the caller.
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

WavHead wav_header_seconds(const std::filesystem::path& path) {
  const OpenFile file(path);
  if (file.fd() < 0) return {};

  std::uint64_t length = 0;
  struct stat info {};
  // If fstat fails, length stays 0, so whole comes out false while the seconds are still worked
  // out.
  if (::fstat(file.fd(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {};
    length = static_cast<std::uint64_t>(info.st_size);
  }

  std::array<std::uint8_t, kHeadBytes> buffer{};
  const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
  if (got < 0) return {};
  const auto head = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(got));
  if (wave_form(head) != WaveForm::Riff) return {};

  std::uint32_t rate = 0;
  std::uint16_t block_align = 0;
  RiffChunks chunks(head);
  while (const std::optional<RiffChunk> chunk = chunks.next()) {
    if (chunk->is("data")) {
      if (rate == 0 || block_align == 0) return {};
      // For 288000 data bytes at offset 44, block align 3 and 48000 Hz, this gives 2.0 seconds,
      // and whole from a file size of 288044 up.
      return WavHead{
          .whole = chunk->body() + std::uint64_t{chunk->size} <= length,
          .seconds = static_cast<double>(chunk->size) / block_align / rate,
      };
    }
    // Block align ends 14 bytes into the body, which may be cut off by the end of the head.
    if (chunk->is("fmt ") && chunk->body() + 14 <= head.size()) {
      rate = read_u32le(head, chunk->body() + 4);
      block_align = read_u16le(head, chunk->body() + 12);
    }
  }
  return {};
}

}  // namespace dubdesk
