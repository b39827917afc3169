/*
 * Walks UTF-8 text character by character. next_char decodes and moves the caller's position, and
 * the counting, trimming, prefix and control character functions loop over it, so they agree on
 * what one character is, ill-formed bytes included. Lower-casing goes through an ICU string
 * instead.
 */
#include "core/utf8_text.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace dubdesk {

// `pos` must be below the text's size, because U8_NEXT reads a byte before it looks at the length.
char32_t next_char(std::string_view text, std::size_t& pos) {
  // A sequence is at most four bytes, so the decoder only ever sees a short window and
  // its 32-bit indices hold for texts of any length.
  const std::string_view window = text.substr(pos, 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
  const auto length = static_cast<std::int32_t>(window.size());
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  pos += static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next_char(text, pos);
  return count;
}

std::string_view trim_white_space(std::string_view text) {
  // These start crossed over, so text of white space alone leaves begin at or above end and gives
  // an empty view.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!u_isUWhiteSpace(static_cast<UChar32>(next_char(text, pos)))) {
      // For " ab " begin settles at 1 and end moves to 2, then 3, which gives the two bytes "ab".
      begin = std::min(begin, start);
      end = pos;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

bool has_control_char(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (u_charType(static_cast<UChar32>(next_char(text, pos))) == U_CONTROL_CHAR) return true;
  }
  return false;
}

void append_utf8(std::string& text, char32_t c) {
  std::uint8_t buffer[4];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
  text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string unicode_lower(std::string_view text) {
  std::string lower;
  // The length may change: U+0130 takes two bytes, its lower case "i" with U+0307 three.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_char(text, pos);
  // pos stands on a character boundary: two characters of "éab" are three bytes.
  return text.substr(0, pos);
}

}  // namespace dubdesk
