#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The exchange package commands: exchange_open, exchange_roles_out and exchange_return (on
// the pool).
void install_exchange(CommandTable& table);

}  // namespace dubdesk
