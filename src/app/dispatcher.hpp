#pragma once
#include <optional>

#include "core/command/app_handle.hpp"
#include "core/command/invocation.hpp"

namespace dubdesk {

// The shell's command handler. Handles the call (its reply is settled now or later) and
// gives back none; for a name outside the command set it gives the call back unsettled,
// and the shell refuses it as not found.
std::optional<Invocation> handle_invoke(AppHandle& app, Invocation call);

}  // namespace dubdesk
