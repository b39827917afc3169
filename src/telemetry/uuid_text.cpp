/*
 * Draws sixteen bytes from the kernel's random source, stamps the UUID version and variant into
 * them and prints them as hyphenated hex.
 */
#include "telemetry/uuid_text.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include "core/digest.hpp"

namespace dubdesk {

std::string new_uuid_text() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may give fewer bytes than asked or be interrupted, so the loop asks again for the
  // remainder.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  // Only the marker bits change: 0xff becomes 0x4f here and 0xbf in byte 8.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  const std::string hex = hex_lower(std::span<const std::uint8_t>(bytes));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace dubdesk
