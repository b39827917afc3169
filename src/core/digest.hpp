#pragma once
// Hexadecimal text of bytes and the SHA-1 digest text of content.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dubdesk {

// Two lower-case hexadecimal digits per byte, high half first: 00abff.
std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::string_view bytes);

// The SHA-1 digest as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::span<const std::uint8_t> bytes);
std::string sha1_hex(std::string_view bytes);

}  // namespace dubdesk
