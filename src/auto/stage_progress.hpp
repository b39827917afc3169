#pragma once
// The automation job's overall progress: each stage holds a fixed share of the run.
#include <string_view>

#include "core/job/job.hpp"

namespace dubdesk {

// Reports (stage, overall fraction) for the stage's own fraction (held to 0..1). The
// stages in order with their shares: "audio" 0.05, "vad" 0.03, "asr" 0.62, "diarize" 0.15,
// "translate" 0.15, the last only when the run translates; the shares of the run's stages
// make the whole. An unknown stage counts as past every stage: it reports 1.
void auto_stage_progress(const ProgressSink& reporter, bool translate, std::string_view stage,
                         double fraction);

}  // namespace dubdesk
