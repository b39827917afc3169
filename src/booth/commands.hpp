#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// booth_window and booth_send.
void install_booth(CommandTable& table);

}  // namespace dubdesk
