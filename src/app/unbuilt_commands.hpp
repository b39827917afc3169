#pragma once
// Commands of the set whose owners are not in this build yet. Each answers at once with
// error_unavailable(), so the page never waits for them.
#include <string_view>
#include <vector>

#include "core/command/command_table.hpp"
#include "core/error.hpp"

namespace dubdesk {

// Registers every name of the command set that the topics left out, and gives those names.
std::vector<std::string_view> register_unbuilt_commands(CommandTable& table);

}  // namespace dubdesk
