#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The exchange package commands: exchange_open, exchange_roles_out, exchange_return,
// exchange_inspect and exchange_import (on the pool), exchange_drop (light).
void install_exchange(CommandTable& table);

}  // namespace dubdesk
