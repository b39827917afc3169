/*
 * Collects four digits of 6 bits into a 24-bit group and writes it out as up to three bytes, in
 * one pass over the text. Once a "=" has been seen, only what completes that group is accepted.
 */
#include "core/base64.hpp"

#include <cstdint>

namespace dubdesk {
namespace {

int digit_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text, std::string_view ignored) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int digits = 0, padding = 0;
  for (const char c : text) {
    if (ignored.find(c) != std::string_view::npos) continue;
    if (c == '=') {
      // Padding can stand only in the third or fourth place, since a single digit's 6 bits do not
      // fill a byte.
      if (digits < 2) return std::nullopt;
      ++padding;
      ++digits;
    } else {
      const int value = digit_value(c);
      if (value < 0 || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
      ++digits;
    }
    if (digits == 4) {
      // The shift puts zeros where the padding stands, so the bytes lie as in a full group: "TQ=="
      // gives 19 · 64 + 16 = 1232, shifted by 12 it is 0x4D0000, and the one byte written is "M".
      group <<= 6 * padding;
      out.push_back(static_cast<char>(group >> 16));
      if (padding < 2) out.push_back(static_cast<char>(group >> 8 & 0xFF));
      if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
      if (padding > 0) {
        // Leaving the count at 4 makes a further "=" count as the fifth, which is refused below; a
        // further digit is refused because padding is set.
        digits = 4;  // nothing may follow the padding
        group = 0;
        continue;
      }
      group = 0;
      digits = 0;
    } else if (padding > 0 && digits > 4) {
      return std::nullopt;
    }
  }
  // "TQ=" ends with three places filled and is refused, and so is "TWF" without padding. Empty
  // text gives an empty result.
  if (padding > 0) return digits == 4 ? std::optional<std::string>(out) : std::nullopt;
  return digits == 0 ? std::optional<std::string>(out) : std::nullopt;
}

}  // namespace dubdesk
