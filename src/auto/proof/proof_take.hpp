#pragma once
// Proofing one take: its file recognised with the kept (or loaded) recognition model, the
// words stored as the take's proof and returned.
#include <chrono>
#include <string_view>

#include "auto/auto_state.hpp"
#include "auto/proof/proof_record.hpp"
#include "core/error.hpp"
#include "library/studio.hpp"
#include "project/project_guard_wait.hpp"

namespace dubdesk {

inline constexpr std::string_view kTurboProofModel = "turbo";
inline constexpr std::string_view kLargeProofModel = "large";

// The take (a take name directly in "takes") decoded, cut into chunks by the voice-activity
// model and recognised chunk by chunk in "uk" or "auto" (then in the language heard), the
// words rounded to the millisecond, the proof written under the project's claim, waited for
// up to 5 s by `now`. Every call supersedes any proof still running, even one that then
// fails. Failures: "take.missing" ("take"), "models.moving", "proof.modelMissing",
// "take.unreadable", "wav.corrupt", the decoder's, the model's and the recogniser's,
// "cancelled", "project.busy", "io" and the writer's; no proof file changes on a failure.
Result<Proof> proof_take_task(Studio& studio, Auto& automation, std::string_view id,
                              std::string_view file,
                              const SteadyNow& now = std::chrono::steady_clock::now);

}  // namespace dubdesk
