#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The subtitle commands: project_subtitles, extract_subtitles, subtitle_script (on
// workers) and extract_subtitles_cancel (answered at once).
void install_subtitles(CommandTable& table);

}  // namespace dubdesk
