/*
 * Hands out the font CDN address compiled in through DUBDESK_FONT_CDN.
 */
#include "fonts/store.hpp"

namespace dubdesk {

const std::string& built_in_font_cdn() {
  // Built once, on the first call, so the returned reference stays valid.
  static const std::string base = DUBDESK_FONT_CDN;
  return base;
}

}  // namespace dubdesk
