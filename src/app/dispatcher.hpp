#pragma once
#include <optional>

#include "app/command_runtime.hpp"
#include "core/command/app_handle.hpp"
#include "core/command/command_table.hpp"
#include "core/command/invocation.hpp"

namespace dubdesk {

// The shell's command handler. Handles the call (its reply is settled now or later) and
// gives back none; for a name outside the command set it gives the call back unsettled,
// and the shell refuses it as not found.
std::optional<Invocation> handle_invoke(CommandRuntime& runtime, AppHandle& app,
                                        Invocation call);

// handle_invoke over a given table. Light commands run one after another in arrival order
// on the runtime's serial queue; blocking ones are decoded and run on a worker of its
// blocking pool each. A name of the set without an entry in the table answers
// error_unavailable(). A body that throws answers "internal" and is logged. Once
// the runtime is closed every call answers "internal" without running. The table and the
// application must outlive every call in flight.
std::optional<Invocation> dispatch_command(CommandRuntime& runtime, const CommandTable& table,
                                           AppHandle& app, Invocation call);

}  // namespace dubdesk
