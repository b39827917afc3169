#pragma once
// UTF-8 repair for bytes that should be text (file names, messages).
#include <string>
#include <string_view>

namespace dubdesk {

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD (one replacement per
// maximal ill-formed part); valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace dubdesk
