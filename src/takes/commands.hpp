#pragma once
// The commands of takes and the spool: uploads, the quality check, trash and restore, and
// the spooled captures.
#include "core/command/command_table.hpp"

namespace dubdesk {

void install_takes(CommandTable& table);

}  // namespace dubdesk
