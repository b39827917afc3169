#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The picture commands: relink_original (on a worker).
void register_picture_commands(CommandTable& table);

}  // namespace dubdesk
