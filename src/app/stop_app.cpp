/*
 * Shuts the command side down before the states it works on, so a body that finishes during the
 * wait still finds its state there.
 */
#include "app/stop_app.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/diagnostics.hpp"

namespace dubdesk {

bool stop_app(CommandRuntime& runtime, ManagedState& state, std::chrono::milliseconds bound) {
  runtime.close();
  state.cancel_jobs();
  const std::vector<std::string> running = runtime.wait_idle(bound);
  if (!running.empty()) {
    diagnostics("dubdesk::app")
        ->error("stopping while {} command bodies still run: {}", running.size(),
                fmt::join(running, ", "));
  }
  state.stop();
  return running.empty();
}

}  // namespace dubdesk
