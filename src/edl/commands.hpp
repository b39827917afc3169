#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// "read_edl".
void register_edl_commands(CommandTable& table);

}  // namespace dubdesk
