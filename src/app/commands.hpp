#pragma once
#include <string_view>
#include <vector>

#include "core/command/command_table.hpp"

namespace dubdesk {

// Every command of the program, registered by the topics that own them; built once.
const CommandTable& app_command_table();
// The names of the set that no topic of this build registers; they answer "internal".
const std::vector<std::string_view>& unbuilt_command_names();

}  // namespace dubdesk
