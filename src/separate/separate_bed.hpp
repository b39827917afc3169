#pragma once
// The separation job: a project's bed source split into voice, music and effects stems by
// the preferred separation model present, built in a work folder of the process and
// swapped in as "stems" with their record only once complete.
#include <string_view>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/host/emitter.hpp"
#include "library/studio.hpp"
#include "stems/stems_state.hpp"

namespace dubdesk {

// Ready, sending one "job" event (kind and stage "separate") per chunk. A newer job of the
// automation's counter or a cancel stops it at its next chunk ("cancelled"); it waits for
// an older separation of the process to leave the work folder before clearing it.
// "models.moving"; the errors of project_dir, of reading film.json and of bed_source;
// "separate.noBed" without a bed source; "auto.modelMissing" without a model of the
// catalogue's size; the remembered "ffmpeg.missing"; the probe's errors; those of
// load_separator, of separate_stems (the work folder then removed), of writing the
// record and of swap_in_stems; "file.writeFailed" (".separate") for the work folder.
Result<SeparationState> separate_bed_task(const Studio& studio, Auto& automation, Emitter& emitter,
                                          std::string_view id);

}  // namespace dubdesk
