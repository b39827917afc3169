#pragma once
// The light commands whose bodies live with the dispatcher: take_start, telemetry_consent
// and update_state.
#include <optional>
#include <string>

#include "core/command/command_table.hpp"
#include "library/studio.hpp"
#include "telemetry/telemetry.hpp"
#include "update/updates.hpp"

namespace dubdesk {

// Checks that the capture (and the parent, when given) is a lower-case UUID; stores nothing.
Result<Json> take_start(CommandEnv& env, std::string capture, std::optional<std::string> parent);

// Records the consent; withdrawing the error consent deletes the queued problem reports.
Result<Json> telemetry_consent(CommandEnv& env, bool errors, bool usage, Telemetry& telemetry);

// {"feed": whether a feed address is in use, "found": the held update or null}.
Result<Json> update_state(CommandEnv& env, Updates& updates, Studio& studio);

void register_inline_commands(CommandTable& table);

}  // namespace dubdesk
