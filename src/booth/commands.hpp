#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// booth_window and booth_send.
void register_booth_commands(CommandTable& table);

}  // namespace dubdesk
