#pragma once
// The fingerprint of the words an actor was given for a line: takes store it so that a
// later edit of the line's text shows as a mismatch.
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The key of the empty text; a stored key equal to it carries no text.
inline constexpr std::string_view empty_text_key = "cbf29ce484222325";

// 16 lowercase hexadecimal digits: FNV-1a 64 over the line's chosen text ("short" for the
// short variant when it is a non-empty text, else "text"), with stress marks (U+0301)
// removed and white space collapsed to single spaces. Never fails.
std::string text_key(const Json& line, std::optional<Variant> variant);

}  // namespace dubdesk
