#pragma once
// The voice delivery's plan commands: plan_stems asks for the destination, plans the
// delivery and keeps the request under a token; export_stems writes it; drop_plan forgets one.
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"
#include "core/json/json.hpp"
#include "export/delivery/delivery_records.hpp"
#include "export/plans.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Null when the dialog is cancelled (no token taken); the builder's error (nothing kept);
// else the plan with "token" added last. "request.invalid" for a bad title, before any
// dialog.
Result<Json> plan_stems(Studio& studio, Plans& plans, Dialogs& dialogs, const std::string& id,
                        const PackageOptions& options, std::string title);

// Writes the delivery kept under the token, which is consumed whatever the outcome:
// "delivery.planStale" for a token not held or held for another project. Progress goes out
// as "export" job events of the project.
Result<Json> export_stems(Studio& studio, Plans& plans, Emitter& emitter, const JobTicket& ticket,
                          const std::string& id, std::uint64_t token);

// An unknown token is no error.
Status drop_plan(Plans& plans, std::uint64_t token);

}  // namespace dubdesk
