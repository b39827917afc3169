#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The telemetry commands: telemetry_state, telemetry_event, telemetry_close,
// telemetry_note, telemetry_log and telemetry_report (answered at once) and
// telemetry_feedback (on the blocking pool). telemetry_consent lives with the dispatcher.
void install_telemetry(CommandTable& table);

}  // namespace dubdesk
