#pragma once
// The dialogue markup job: the film's sound heard, cut into draft script lines with their
// windows in frames and grouped into voices. Nothing is written into the project.
#include <string_view>

#include "auto/auto_draft.hpp"
#include "auto/auto_state.hpp"
#include "auto/markup_options.hpp"
#include "core/error.hpp"
#include "core/host/emitter.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Holds the models folder, then starts a job (stopping any other automation, model or
// separation job) and waits for the project's claim under its ticket, so that of two runs
// on one project the newer wins. Checks, in this order: the model files, the language, the
// voices (1 to 32), the film, the project and its sound, the translation files; then the
// stages "audio", "vad", "asr" and "diarize", reported as the "job" event of kind "auto"
// for the project, and "done" 1. The voices are numbered by first appearance. Failures:
// "models.moving", project_dir's, "project.busy", "auto.modelMissing" ("model"),
// "auto.unknownLanguage" ("language"), "auto.speakers", read_markup_film's, the stages'
// own, "io" when the running executable is unknown, "cancelled" once the ticket is stale,
// "auto.translate" for a run that would translate (not built yet), and "internal" "not
// available in this build" without the recogniser.
Result<AutoDraft> auto_markup_task(Emitter& emitter, Studio& studio, Auto& automation,
                                   std::string_view id, const MarkupOptions& options);

}  // namespace dubdesk
