#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// "session_report" and "export_report".
void register_report_commands(CommandTable& table);

}  // namespace dubdesk
