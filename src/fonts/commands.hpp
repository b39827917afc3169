#pragma once
// The font commands: the font list, added fonts and the catalogue's downloads.
#include "core/command/command_table.hpp"

namespace dubdesk {

void install_fonts(CommandTable& table);

}  // namespace dubdesk
