#include "core/command/managed_state.hpp"

#include <exception>
#include <string>
#include <utility>

#include "core/diagnostics.hpp"

namespace dubdesk {
namespace {

// One step of one object; a step that throws is logged and the others still run.
void run_step(const std::function<void()>& step, const char* what, const std::type_index& type) {
  try {
    step();
  } catch (const std::exception& failure) {
    diagnostics("dubdesk::core")->error("{} of {} failed: {}", what, type.name(), failure.what());
  } catch (...) {
    diagnostics("dubdesk::core")->error("{} of {} failed", what, type.name());
  }
}

}  // namespace

void ManagedState::cancel_jobs() {
  std::vector<std::pair<std::type_index, std::function<void()>>> steps;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (steps_[i].cancel_jobs) steps.emplace_back(order_[i], steps_[i].cancel_jobs);
    }
  }
  for (const auto& [type, step] : steps) run_step(step, "cancelling the jobs", type);
}

void ManagedState::stop() {
  std::vector<std::pair<std::type_index, std::function<void()>>> steps;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = order_.size(); i-- > 0;) {
      if (steps_[i].stop) steps.emplace_back(order_[i], std::exchange(steps_[i].stop, nullptr));
    }
  }
  for (const auto& [type, step] : steps) run_step(step, "stopping", type);
}

}  // namespace dubdesk
