#pragma once
// Decoding of a text script file's bytes: byte-order mark, forced or detected encoding,
// LF line ends. Never fails: malformed input becomes U+FFFD.
#include <string>
#include <string_view>

#include "script/script_grid.hpp"

namespace dubdesk {

struct DecodedText {
  std::string text;   // UTF-8 with LF line ends only
  std::string label;  // "utf-8", "utf-16le", "utf-16be" or "windows-1251"
};

DecodedText decode_script_text(std::string_view bytes, EncodingChoice choice);

// UTF-16 bytes as UTF-8: every lone or mismatched surrogate, and an odd final byte, becomes
// U+FFFD.
std::string utf16_text(std::string_view bytes, bool little_endian);

// Whether detection would meet text in UTF-32, which is not decoded: its byte-order mark,
// or, where no mark is and the zero bytes do not say UTF-16, a whole number of 32-bit
// units that are all Unicode scalar values in one byte order.
bool is_utf32_text(std::string_view bytes);

}  // namespace dubdesk
