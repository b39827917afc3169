#pragma once
// The commands of take processing: processing a project (and cancelling it), previewing a
// take, saving the project's room tone and keeping the user's presets.
#include "core/command/command_table.hpp"

namespace dubdesk {

void register_process_commands(CommandTable& table);

}  // namespace dubdesk
