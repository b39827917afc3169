/*
 * Works out a WAV file's duration without reading its samples. It walks the RIFF chunks within the
 * first 4096 bytes, takes the rate and block size from "fmt " and divides the size that "data"
 * declares by both. When that fails at any step, the caller gets a default WavHead.
 */
#include "core/wav/header_seconds.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <span>

#include "core/wav/little_endian.hpp"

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
  // A copy would close the same descriptor a second time.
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
  if (::fstat(file.fd(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {};
    length = static_cast<std::uint64_t>(info.st_size);
  }

  std::array<std::uint8_t, kHeadBytes> buffer{};
  const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
  if (got < 0) return {};
  const auto head = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(got));
  const std::size_t n = head.size();
  // 20 bytes are the 12 of the RIFF header and the 8 of one chunk header.
  if (n < 20 || !tag_at(head, 0, "RIFF") || !tag_at(head, 8, "WAVE")) return {};

  std::uint32_t rate = 0;
  std::uint16_t block_align = 0;
  for (std::size_t p = 12; p + 8 <= n;) {
    const std::uint32_t size = read_u32le(head, p + 4);
    if (tag_at(head, p, "data")) {
      // The format has to come before the data; this also keeps zero out of the division.
      if (rate == 0 || block_align == 0) return {};
      // With p at 36 and a size of 176,400 the data ends at byte 176,444, which the file must
      // reach to be whole. At 4 bytes a block and a rate of 44,100 that is 1 second.
      return WavHead{
          .whole = p + 8 + std::uint64_t{size} <= length,
          .seconds = static_cast<double>(size) / block_align / rate,
      };
    }
    if (tag_at(head, p, "fmt ") && p + 8 + 14 <= n) {
      rate = read_u32le(head, p + 8 + 4);
      block_align = read_u16le(head, p + 8 + 12);
    }
    // Chunks are padded to an even length: a size of 5 at p = 12 leads to 26.
    p += 8 + std::size_t{size} + (size & 1u);
  }
  return {};
}

}  // namespace dubdesk
