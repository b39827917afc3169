#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// output_open, output_close, output_cue, output_play, output_edit, output_stop.
void register_output_commands(CommandTable& table);

}  // namespace dubdesk
