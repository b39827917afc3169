#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The script's commands: read_script (on the pool) picks a script file and answers its
// preview, or reads the last one again in another encoding (needs the managed state
// LastScript); and the report's commands (script/report_commands.hpp).
void install_script(CommandTable& table);

}  // namespace dubdesk
