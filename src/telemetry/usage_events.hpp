#pragma once
// The usage events that the page records, and the end of the usage session.
#include <optional>
#include <string>

#include "core/error.hpp"
#include "telemetry/telemetry.hpp"

namespace dubdesk {

// Checks the event's name and props against the accepted events, then, with the usage
// consent, records it: funnel steps once in the life of the install, the others once a
// UTC day per props value. Nothing is recorded without telemetry.
Status record_usage_event(const Telemetry& telemetry, const std::string& name,
                          const std::optional<Json>& props);

// Ends the session in progress (its "session" event with the usage consent).
Status close_telemetry(const Telemetry& telemetry);

}  // namespace dubdesk
