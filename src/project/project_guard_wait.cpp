#include "project/project_guard_wait.hpp"

#include <algorithm>
#include <mutex>

#include "project/project_claim.hpp"

namespace dubdesk {

namespace {

// How long a wait sleeps at most before it looks at its ticket again: a newer job may make
// it stale without waking the waiters.
constexpr auto kTicketLook = std::chrono::milliseconds(100);

}  // namespace

Result<ProjectClaim> wait_for_project_guard(ProjectRegistry& registry, std::string_view id,
                                            const std::optional<JobTicket>& ticket,
                                            const SteadyNow& now) {
  const auto deadline = now() + std::chrono::seconds(5);
  auto& releases = registry.releases;
  while (true) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(releases.mutex);
      seen = releases.count;
    }
    auto claim = claim_project(registry, id);
    if (claim) return claim;
    if (ticket && ticket->stale()) return Unexpected(error_cancelled());
    const auto left = deadline - now();
    if (left < std::chrono::steady_clock::duration::zero()) return claim;
    std::unique_lock lock(releases.mutex);
    const auto nap = std::min<std::chrono::steady_clock::duration>(left, kTicketLook);
    releases.changed.wait_for(lock, nap, [&] { return releases.count != seen; });
  }
}

}  // namespace dubdesk
