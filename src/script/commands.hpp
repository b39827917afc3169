#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// read_script (on the pool): picks a script file and answers its preview, or reads the last
// one again in another encoding. Needs the managed state LastScript.
void register_script_commands(CommandTable& table);

}  // namespace dubdesk
