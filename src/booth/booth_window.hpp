#pragma once
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

inline constexpr std::string_view kBoothLabel = "booth";

// Passes only when the calling window's label is exactly "booth"; else "request.invalid"
// "booth window only".
Status require_booth_window(std::string_view window_label);

}  // namespace dubdesk
