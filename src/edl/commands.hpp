#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// "read_edl".
void install_edl(CommandTable& table);

}  // namespace dubdesk
