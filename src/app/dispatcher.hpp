#pragma once
#include <optional>

#include "core/command/app_handle.hpp"
#include "core/command/command_table.hpp"
#include "core/command/invocation.hpp"

namespace dubdesk {

// The shell's command handler. Handles the call (its reply is settled now or later) and
// gives back none; for a name outside the command set it gives the call back unsettled,
// and the shell refuses it as not found.
std::optional<Invocation> handle_invoke(AppHandle& app, Invocation call);

// handle_invoke over a given table. Light commands run one after another in arrival order
// on the dispatcher's own thread; blocking ones are decoded and run on a worker of the
// blocking pool each. A name of the set without an entry in the table answers
// unavailable_command_error(). A body that throws answers "internal". The table and the
// application must outlive every call in flight.
std::optional<Invocation> dispatch_command(const CommandTable& table, AppHandle& app,
                                           Invocation call);

}  // namespace dubdesk
