#pragma once
// The commands of the master, export and delivery topic.
#include "core/command/command_table.hpp"

namespace dubdesk {

void install_export(CommandTable& table);

}  // namespace dubdesk
