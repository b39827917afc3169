#pragma once
// Starting a long job under the automation state, and the recognition model kept between
// take proofs, which every job start frees for the memory it needs.
#include "auto/auto_state.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

// Frees the kept proof model, then takes a new ticket on the job counter: every ticket
// taken before it is stale from now on. Never fails.
JobTicket begin_job(Auto& automation);

// Empties the proof-model slot. A poisoned slot is left as it is; nothing is reported.
void drop_proof_model(Auto& automation);

}  // namespace dubdesk
