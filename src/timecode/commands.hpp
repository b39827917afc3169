#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The timecode command: set_timecode (answered at once).
void install_timecode(CommandTable& table);

}  // namespace dubdesk
