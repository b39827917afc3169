#pragma once
// The separation's commands: separate_bed, separated_size and delete_separated.
#include "core/command/command_table.hpp"

namespace dubdesk {

void install_separate(CommandTable& table);

}  // namespace dubdesk
