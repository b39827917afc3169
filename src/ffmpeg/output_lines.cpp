/*
 * Cuts a byte stream into lines inside one fixed stack buffer. Each read appends behind the
 * unfinished line kept at the front, complete lines go out as views into the buffer, and the
 * remainder moves down for the next read, so `take` must copy what it wants to keep.
 */
#include "ffmpeg/output_lines.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace dubdesk {

void read_lines(ByteReader& input, const std::function<void(std::string_view line)>& take) {
  std::array<std::uint8_t, 8192> buffer;
  std::size_t held = 0;
  bool overlong = false;  // inside a line longer than the buffer
  const auto line_at = [&](std::size_t begin, std::size_t end) {
    std::string_view line(reinterpret_cast<const char*>(buffer.data()) + begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  for (;;) {
    // The longest line given holds 8191 bytes before its line feed. A full buffer leaves no room
    // to read into, and an empty read would pass for the end.
    if (held == buffer.size()) {
      overlong = true;
      held = 0;
    }
    const auto got = input.read(std::span(buffer).subspan(held));
    if (!got && got.error() == std::errc::interrupted) continue;
    if (!got) return;
    if (*got == 0) {
      if (held > 0 && !overlong) take(line_at(0, held));
      return;
    }
    const std::size_t end = held + *got;
    std::size_t begin = 0;
    for (;;) {
      const auto* found = static_cast<const std::uint8_t*>(
          std::memchr(buffer.data() + begin, '\n', end - begin));
      if (found == nullptr) break;
      const std::size_t newline = static_cast<std::size_t>(found - buffer.data());
      if (overlong) {
        overlong = false;
      } else {
        take(line_at(begin, newline));
      }
      begin = newline + 1;
    }
    std::memmove(buffer.data(), buffer.data() + begin, end - begin);
    held = end - begin;
  }
}

}  // namespace dubdesk
