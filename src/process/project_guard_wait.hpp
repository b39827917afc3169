#pragma once
// Waiting for a project's busy claim: short file work (previews, the room tone) queues
// behind a long job for a while instead of failing at once.
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "library/project_claim.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Tries claim_project every 20 ms; after 5 s the last attempt's error (normally
// "project.busy"). A stale ticket ends the wait with "cancelled".
Result<ProjectClaim> wait_for_project_guard(Studio& studio, std::string_view id,
                                            const std::optional<JobTicket>& ticket = {});

}  // namespace dubdesk
