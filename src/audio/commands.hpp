#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// audio_open, audio_close, audio_clock, audio_inputs, audio_outputs, and the output's
// commands (output_commands.hpp).
void install_audio(CommandTable& table);

}  // namespace dubdesk
