#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The mix commands built so far: set_voice_level (answered at once) and bed_audio.
void install_mix(CommandTable& table);

}  // namespace dubdesk
