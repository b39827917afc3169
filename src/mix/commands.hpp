#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The mix commands built so far: set_voice_level (answered at once), bed_audio, bed_peaks,
// the three over the named mix versions and separation_state.
void install_mix(CommandTable& table);

}  // namespace dubdesk
