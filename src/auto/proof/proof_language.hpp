#pragma once
// The language a take is heard in before the recogniser has said what it heard.
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

// "uk" when the script line's "text" or "short" holds a Cyrillic letter (U+0400 to
// U+04FF); "auto" otherwise, also without the line or without a script (null).
std::string proof_language(const Json& script, std::string_view line);

}  // namespace dubdesk
