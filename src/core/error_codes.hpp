#pragma once
// The fixed set of error codes, generated from config/errors.json: the ErrorCode enum and
// kErrorCodeTexts, each code's text in the enum's order. Only the code text ever leaves
// the process; the numeric values are private, so the order is free (it groups the codes
// by topic).
#include <cstddef>
#include <string_view>

#include "generated/error_codes.hpp"

namespace dubdesk {

// The code text of a code, e.g. "file.unreadable".
constexpr std::string_view error_code(ErrorCode code) {
  return kErrorCodeTexts[static_cast<std::size_t>(code)];
}

}  // namespace dubdesk
