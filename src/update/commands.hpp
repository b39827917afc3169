#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The update commands on the blocking pool: update_check, update_download (with "update"
// progress events and the signature check) and update_install. update_state lives with
// the dispatcher.
void install_update(CommandTable& table);

}  // namespace dubdesk
