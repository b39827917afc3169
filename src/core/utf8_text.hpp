#pragma once
// Character-level views of UTF-8 text: characters are Unicode scalar values.
#include <cstddef>
#include <string>
#include <string_view>

namespace dubdesk {

// The character that starts at `pos`, advancing `pos` past it. An ill-formed sequence
// is one character, U+FFFD, so malformed text still advances.
char32_t next_char(std::string_view text, std::size_t& pos);

std::size_t char_count(std::string_view text);

// The first `count` characters of the text (all of it when shorter); never splits one.
std::string_view first_chars(std::string_view text, std::size_t count);

// The text without white space (the Unicode White_Space property) at either end.
std::string_view trim_white_space(std::string_view text);

// True when nothing but white space is left after trimming.
bool is_blank(std::string_view text);

// Appends the character's UTF-8 bytes (a scalar value: not a surrogate, at most U+10FFFF).
void append_utf8(std::string& text, char32_t c);

// Full Unicode lower-casing, the same on every machine whatever its locale.
std::string unicode_lower(std::string_view text);

// True when any character is a control character (U+0000–U+001F, U+007F–U+009F).
bool has_control_char(std::string_view text);

}  // namespace dubdesk
