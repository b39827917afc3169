#pragma once
// Subtitle markup: tags and override blocks, entities and vector drawings.
#include <cstdint>
#include <string>
#include <string_view>

namespace dubdesk {

// Removes tags ("<i>", "</font>", "<v Anna>", "<00:01.500>": a "<" that opens nothing, as
// in "x < 5", stays text) and "{…}" spans (an unclosed one runs to the end), adding 1 to
// `tags` for each, then decodes "&lt;", "&gt;", "&nbsp;" and "&amp;".
std::string strip_markup(std::string_view text, std::uint64_t& tags);

// A drawing-mode switch: a backslash, "p" and a digit 1 to 9.
bool has_drawing_tag(std::string_view text);

// Drawing commands: "m" or "M" then at least two words, each a command letter or a number.
bool is_drawing_commands(std::string_view text);

}  // namespace dubdesk
