#pragma once
#include <string>
#include <string_view>

#include "telemetry/telemetry.hpp"

namespace dubdesk {

// Appends "HH:MM:SS text" (UTC time of day; the text trimmed and cut to 500 characters),
// keeping the newest 500 lines. Never waits: while the log is held or poisoned the line
// is dropped. Nothing happens when telemetry is empty.
void log_line(const Telemetry& telemetry, std::string_view text);

// The log, scrubbed, as one text: the newest lines that fit 64 KiB (each counted with its
// line feed), oldest first, joined by line feeds. Empty without telemetry.
std::string session_log_text(const Telemetry& telemetry);

// From now on every line of the diagnostics log also goes into this session log, for as
// long as the log exists; nowhere besides standard error when telemetry is empty.
void log_diagnostics_into(const Telemetry& telemetry);

}  // namespace dubdesk
