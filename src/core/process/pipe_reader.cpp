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

namespace {

template <class Keep>
void read_all(UniqueFd& pipe, Keep&& keep) {
  std::array<std::uint8_t, 65536> buffer;
  PipeReader reader(pipe.get());
  for (;;) {
    const auto got = reader.read(buffer);
    if (got && *got == 0) return;
    if (got) {
      keep(std::span<const std::uint8_t>(buffer).first(*got));
    } else if (got.error() != std::errc::interrupted) {
      pipe.reset();
      return;
    }
  }
}

}  // namespace

std::string read_to_end(UniqueFd& pipe) {
  std::string bytes;
  read_all(pipe, [&](std::span<const std::uint8_t> piece) {
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  return bytes;
}

void drop_to_end(UniqueFd& pipe) {
  read_all(pipe, [](std::span<const std::uint8_t>) {});
}

}  // namespace dubdesk
