#pragma once
// The recognition model kept in the automation state from one take proof to the next.
#include <filesystem>
#include <string_view>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "infer/whisper_model.hpp"

namespace dubdesk {

// The kept model when it was loaded from the file of that name, else the file loaded from
// the folder, under the proof-model lock; a kept model of another file is freed after the
// load, whatever its outcome. "internal" "poisoned lock", load_whisper_model's failures, and
// "internal" "not available in this build" without the recogniser.
Result<WhisperModel> take_proof_model(Auto& automation, const std::filesystem::path& folder,
                                      std::string_view file);

// Keeps the model for the next proof while the ticket is current (freeing a model kept
// before); frees it otherwise, also when a cancel comes while it goes in.
void return_proof_model(Auto& automation, std::string_view file, WhisperModel model,
                        const JobTicket& ticket);

// Makes every running proof stale, then frees the kept model without waiting: while a proof
// holds the slot (loading its model), that proof finds its ticket stale and frees what it
// holds itself, so the caller never waits behind a load.
void cancel_proofs(Auto& automation);

}  // namespace dubdesk
