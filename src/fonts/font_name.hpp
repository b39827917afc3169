#pragma once
// The font-name rule: every family, full and PostScript name that reaches the web application
// passes it, so the page can quote it in a font source without escaping.
#include <optional>
#include <string>
#include <string_view>

namespace dubdesk {

// The name trimmed of white space when it is 1 to 120 characters with no character below 32,
// none from 127 to 159, no double quote, apostrophe or backslash; else none.
std::optional<std::string> clean_font_name(std::string_view name);

}  // namespace dubdesk
