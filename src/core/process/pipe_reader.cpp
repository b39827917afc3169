/*
 * Pulls a stream's bytes from a file descriptor, or through any ByteReader, and gathers them in
 * one string, at most 64 KiB a step.
 */
#include "core/process/pipe_reader.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace dubdesk {

tl::expected<std::size_t, std::error_code> PipeReader::read(std::span<std::uint8_t> into) {
  const ssize_t got = ::read(fd_, into.data(), into.size());
  if (got < 0) return tl::unexpected(std::error_code(errno, std::system_category()));
  return static_cast<std::size_t>(got);
}

std::string read_to_end(ByteReader& input) {
  std::string bytes;
  std::array<std::uint8_t, 65536> buffer;
  for (;;) {
    const auto got = input.read(buffer);
    // A read cut short by a signal delivered nothing, so asking again loses no bytes.
    if (!got && got.error() == std::errc::interrupted) continue;
    if (!got || *got == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

}  // namespace dubdesk
