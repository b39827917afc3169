#pragma once
// The commands of take processing: processing a project, previewing a take, saving the
// project's room tone, keeping the user's presets, and the edits and comps of takes
// (previewed, then rendered as new takes).
#include "core/command/command_table.hpp"

namespace dubdesk {

void install_process(CommandTable& table);

}  // namespace dubdesk
