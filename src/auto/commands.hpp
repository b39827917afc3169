#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The automation commands answered at once: auto_cancel and auto_models.
void install_auto(CommandTable& table);

}  // namespace dubdesk
