#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The automation and model commands: auto_cancel and auto_models answered at once; the
// dialogue markup, the model download, import and folder moves on the blocking pool; the
// take proofs.
void install_auto(CommandTable& table);

}  // namespace dubdesk
