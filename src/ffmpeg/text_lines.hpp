#pragma once
// The lines of the tool's output texts.
#include <string_view>
#include <vector>

namespace dubdesk {

// The lines of the text: each ends at "\n", whose preceding "\r" is dropped; a text ending
// in "\n" has no empty line after it, and an empty text has no lines.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace dubdesk
