/*
 * Polls for a project's claim until it is had, the ticket goes stale or time runs out. The claim
 * is tried first, so a free project is won even with a stale ticket.
 */
#include "process/project_guard_wait.hpp"

#include <chrono>
#include <thread>

namespace dubdesk {

Result<ProjectClaim> wait_for_project_guard(Studio& studio, std::string_view id,
                                            const std::optional<JobTicket>& ticket,
                                            const SteadyNow& now) {
  const auto start = now();
  while (true) {
    auto claim = claim_project(studio, id);
    if (claim) return claim;
    if (ticket && ticket->stale()) return Unexpected(error_cancelled());
    // Whatever the error, it is retried until then.
    if (now() - start > std::chrono::seconds(5)) return claim;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace dubdesk
