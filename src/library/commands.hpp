#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The library's commands: library_snapshot, rename_project, delete_project and
// reveal_project (answered at once), choose_library and pick_library (on the pool).
void install_library(CommandTable& table);

}  // namespace dubdesk
