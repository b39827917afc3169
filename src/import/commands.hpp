#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The film and project commands: create_project, pick_video, sample_tracks,
// reference_audio, import_video, relink_original, import_package, create_demo (on the pool)
// and import_cancel (answered at once).
void install_import(CommandTable& table);

}  // namespace dubdesk
