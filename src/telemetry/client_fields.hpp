#pragma once
#include "telemetry/telemetry.hpp"

namespace dubdesk {

// The body as sent: an object (a body of another kind starts empty) with "install",
// "app_version" and "os" set, in that order; a key already present keeps its place.
Json client_fields(TelemetryCore& core, const Json& body);

}  // namespace dubdesk
