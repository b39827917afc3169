/*
 * Keeps one cancel counter per kind name and ties cancel commands to them. The mutex guards the
 * map, while the counters themselves are atomic.
 */
#include "core/job/job_kinds.hpp"

namespace dubdesk {

// The reference stays valid after the lock is released: map entries don't move and none is erased.
const JobCounter& JobKinds::counter(std::string_view kind) const {
  std::lock_guard lock(mutex_);
  auto found = counters_.find(kind);
  if (found == counters_.end()) found = counters_.try_emplace(std::string(kind)).first;
  return found->second;
}

void JobKinds::cancel_jobs() const {
  std::lock_guard lock(mutex_);
  for (const auto& [kind, counter] : counters_) counter.cancel();
}

void register_cancel(CommandTable& table, CommandName command, std::string_view kind) {
  table.light(
      command,
      [kind = std::string(kind)](CommandEnv&, JobKinds& jobs) -> Result<Json> {
        jobs.cancel(kind);
        return Json(nullptr);
      },
      State<JobKinds>{"jobs"});
}

}  // namespace dubdesk
