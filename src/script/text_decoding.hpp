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

}  // namespace dubdesk
