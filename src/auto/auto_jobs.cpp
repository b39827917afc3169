#include "auto/auto_jobs.hpp"

#include <optional>
#include <utility>

namespace dubdesk {

JobTicket begin_job(Auto& automation) {
  drop_proof_model(automation);
  return automation.job_counter.begin();
}

void drop_proof_model(Auto& automation) {
  std::optional<ProofModel> dropped;
  {
    auto slot = automation.proof_model.lock();
    if (!slot) return;
    dropped = std::exchange(**slot, std::nullopt);
  }
  // The model is freed here, outside the lock, so a proof waiting for the slot does not
  // wait for the release of its memory too.
}

}  // namespace dubdesk
