#pragma once
// Reading base64 text (the standard alphabet, "=" padding).
#include <optional>
#include <string>
#include <string_view>

namespace dubdesk {

// The bytes the text encodes; the characters of `ignored` may stand anywhere and are
// passed over. None for any other character, a misplaced "=" or a length that is not a
// whole number of groups.
std::optional<std::string> decode_base64(std::string_view text, std::string_view ignored = "");

}  // namespace dubdesk
