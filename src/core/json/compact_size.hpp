#pragma once
// The length of a JSON value's compact text (no blanks between tokens), measured by
// walking the value instead of writing the text.
#include <cstdint>

#include "core/json/json.hpp"

namespace dubdesk {

// The byte length of the compact text that the program's JSON writer gives: strings with
// their escapes, other characters as UTF-8 bytes.
std::uint64_t compact_json_size(const Json& value);

}  // namespace dubdesk
