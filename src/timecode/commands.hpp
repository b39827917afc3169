#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The timecode command: set_timecode (answered at once).
void register_timecode_commands(CommandTable& table);

}  // namespace dubdesk
