/*
 * Tests whether text has the form of an identifier or an address. The identifier checks go byte by
 * byte and accept only ASCII, so each byte of any other character fails them. The e-mail check
 * decodes UTF-8 and lets letters of other scripts through.
 */
#include "core/text_checks.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "core/ascii_case.hpp"

namespace dubdesk {

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // These positions split the digits into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool email_looks_valid(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || text.size() > 254 || at == 0) return false;
  const std::string_view domain = text.substr(at + 1);
  if (domain.find('.') == std::string_view::npos) return false;
  // The dot found above proves that the domain is not empty, so front() has a byte to read.
  if (domain.front() == '.' || text.back() == '.') return false;
  if (domain.find('@') != std::string_view::npos) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // Moves i past one sequence and sets c negative when it is ill-formed.
    U8_NEXT(bytes, i, length, c);
    // Bytes that are not UTF-8 are no address either.
    if (c < 0 || u_isUWhiteSpace(c) || u_charType(c) == U_CONTROL_CHAR) return false;
  }
  return true;
}

bool has_bad_id_char(std::string_view text) {
  for (const char ch : text) {
    const bool good =
        (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    if (!good) return true;
  }
  return false;
}

bool is_key_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_project_id(std::string_view id) {
  // The empty text needs its own test, because has_bad_id_char finds nothing bad in it.
  return !id.empty() && id.size() <= 64 && !has_bad_id_char(id);
}

}  // namespace dubdesk
