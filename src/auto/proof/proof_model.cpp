/*
 * Passes one loaded model from proof to proof through a locked slot in the automation state. A
 * proof takes the model out, uses it without holding the lock and puts it back if its ticket is
 * still current. Cancelling makes tickets stale first and empties the slot second, so a proof that
 * misses the emptying still sees the stale ticket.
 */
#include "auto/proof/proof_model.hpp"

#include <optional>
#include <string>
#include <utility>

namespace dubdesk {

Result<WhisperModel> take_proof_model(Auto& automation, const std::filesystem::path& folder,
                                      std::string_view file) {
  if (automation.recognizer == nullptr) return Unexpected(error_unavailable());
  auto slot = automation.proof_model.lock();
  if (!slot) return Unexpected(std::move(slot).error());
  std::optional<ProofModel> kept = std::exchange(**slot, std::nullopt);
  if (kept && kept->file == file) return std::move(kept->model);
  auto loaded = load_whisper_model(*automation.recognizer, folder / file);
  kept.reset();
  return loaded;
}

void return_proof_model(Auto& automation, std::string_view file, WhisperModel model,
                        const JobTicket& ticket) {
  // Remembered before the move, to recognise this very model in the slot later.
  whisper_context* const own = model.context();
  // Declared outside the lock's block, so a replaced model is freed after the lock is released.
  std::optional<ProofModel> freed;
  {
    auto slot = automation.proof_model.lock();
    if (!slot || ticket.stale()) return;
    freed = std::exchange(**slot, ProofModel{std::string(file), std::move(model)});
  }
  if (!ticket.stale()) return;
  // A cancel came while the model went in and could not take the slot: take it back out.
  auto slot = automation.proof_model.lock();
  // Another proof may have taken or replaced the model since the lock was released; only the one
  // put in here is removed.
  if (slot && **slot && (**slot)->model.context() == own) freed = std::exchange(**slot, std::nullopt);
}

void cancel_proofs(Auto& automation) {
  automation.proof_counter.cancel();
  std::optional<ProofModel> freed;
  if (auto slot = automation.proof_model.try_lock()) freed = std::exchange(**slot, std::nullopt);
}

}  // namespace dubdesk
