#pragma once
// Waiting for a project's busy claim: short file work (previews, the room tone) queues
// behind a long job for a while instead of failing at once.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "project/project_claim.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

// The clock the wait measures its 5 s by.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Tries claim_project again each time a claim is released; after 5 s the last attempt's
// error (normally "project.busy"). A stale ticket ends the wait with "cancelled", within a
// tenth of a second of going stale.
Result<ProjectClaim> wait_for_project_guard(ProjectRegistry& registry, std::string_view id,
                                            const std::optional<JobTicket>& ticket = {},
                                            const SteadyNow& now = std::chrono::steady_clock::now);

}  // namespace dubdesk
