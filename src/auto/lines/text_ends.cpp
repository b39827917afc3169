/*
 * Judges word endings by comparing UTF-8 byte suffixes, so marks of several bytes need no
 * decoding.
 */
#include "auto/lines/text_ends.hpp"

#include <initializer_list>

namespace dubdesk {
namespace {

bool strip_one(std::string_view& text, std::initializer_list<std::string_view> marks) {
  for (std::string_view mark : marks) {
    if (text.ends_with(mark)) {
      text.remove_suffix(mark.size());
      return true;
    }
  }
  return false;
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> marks) {
  for (std::string_view mark : marks) {
    if (text.ends_with(mark)) return true;
  }
  return false;
}

}  // namespace

bool ends_sentence(std::string_view text) {
  // Strips one mark per pass until none is left, so a word ending in a full stop, a quote and a
  // bracket still ends a sentence.
  while (strip_one(text, {"\"", "'", "\u00bb", "\u201d", ")", "]"})) {
  }
  return ends_with_any(text, {".", "!", "?", "\u2026"});
}

bool ends_clause(std::string_view text) { return ends_with_any(text, {",", ";", ":", "\u2014", "-"}); }

std::uint64_t character_count(std::string_view text) {
  std::uint64_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "né" has 3 bytes and
  // counts 2.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace dubdesk
