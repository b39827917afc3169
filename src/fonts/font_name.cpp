/*
 * Accepts or refuses a name as a whole, without repairing it beyond the trim.
 */
#include "fonts/font_name.hpp"

#include "core/utf8_text.hpp"

namespace dubdesk {

std::optional<std::string> clean_font_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return std::nullopt;
  std::size_t count = 0;
  // next_char moves pos forward, so count measures characters, not bytes: 120 two-byte letters
  // pass.
  for (std::size_t pos = 0; pos < trimmed.size(); ++count) {
    const char32_t c = next_char(trimmed, pos);
    if (c < 32 || (c >= 127 && c <= 159) || c == U'"' || c == U'\'' || c == U'\\') {
      return std::nullopt;
    }
  }
  if (count > 120) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace dubdesk
