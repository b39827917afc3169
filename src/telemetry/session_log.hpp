#pragma once
#include <string_view>

#include "telemetry/telemetry.hpp"

namespace dubdesk {

// Appends "HH:MM:SS text" (UTC time of day; the text trimmed and cut to 500 characters),
// keeping the newest 500 lines. Never waits: while the log is held or poisoned the line
// is dropped. Nothing happens when telemetry is empty.
void log_line(const Telemetry& telemetry, std::string_view text);

}  // namespace dubdesk
