#pragma once
// The commands that make new takes from stored ones: the edit preview, the edit render and
// the comp render.
#include "core/command/command_table.hpp"

namespace dubdesk {

void register_edit_commands(CommandTable& table);

}  // namespace dubdesk
