#pragma once
// Everything the web application may choose for its interface fonts, read afresh from disk.
#include "core/json/json.hpp"
#include "fonts/store.hpp"

namespace dubdesk {

// The FontList: installed families, the system family, added fonts and the catalogue with
// each family's downloaded state. Never fails: what cannot be read is left out.
Json font_list(const Store& store);

}  // namespace dubdesk
