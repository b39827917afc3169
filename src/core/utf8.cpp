/*
 * Copies well-formed UTF-8 as it is and substitutes whatever does not decode.
 */
#include "core/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace dubdesk {

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 scalar;
    // Advances i by at least one byte even on ill-formed input, so the loop ends; start to i is
    // the sequence just read.
    U8_NEXT(data, i, length, scalar);
    if (scalar < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

}  // namespace dubdesk
