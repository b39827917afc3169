#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// Every command of the program, registered by the topics that own them; built once.
const CommandTable& app_command_table();

}  // namespace dubdesk
