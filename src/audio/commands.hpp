#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// audio_open, audio_close, audio_clock, audio_inputs, audio_outputs, and the output's
// commands (output_commands.hpp).
void register_audio_commands(CommandTable& table);

}  // namespace dubdesk
