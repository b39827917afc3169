#include "booth/booth_window.hpp"

namespace dubdesk {

Status require_booth_window(std::string_view window_label) {
  if (window_label != kBoothLabel) return Unexpected(error_invalid("booth window only"));
  return {};
}

}  // namespace dubdesk
