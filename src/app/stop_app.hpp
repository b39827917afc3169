#pragma once
#include <chrono>

#include "app/command_runtime.hpp"
#include "core/command/managed_state.hpp"

namespace dubdesk {

// How long the bodies still running at exit get to end once their jobs are cancelled.
inline constexpr std::chrono::milliseconds kStopBound = std::chrono::seconds(10);

// The ordered stop at exit: the runtime takes no new command, the managed states cancel
// their jobs, the bodies still running get up to `bound` to end, then the managed states
// stop in reverse order of setup. True when every body had ended; otherwise the bodies
// still running are logged, the states are stopped all the same, and the runtime must not
// be destroyed while they run.
bool stop_app(CommandRuntime& runtime, ManagedState& state,
              std::chrono::milliseconds bound = kStopBound);

}  // namespace dubdesk
