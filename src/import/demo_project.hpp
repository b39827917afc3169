#pragma once
// The demo project: a short film with its dialogue already in the script, its soundtrack
// already split into voice, music and effects, and reference audio made from the voice.
// Its media are the files of the catalogue's "demo" pack in the models folder; they are
// only read (linked or copied, never moved). Everything is built in a staging folder that
// one rename puts in the library.
#include <string>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/job/job_kinds.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"

namespace dubdesk {

// Builds the demo under a new ticket of the import jobs (so it stops a running import, and
// import_cancel or a newer import stops it) and gives its id. It sends no progress. Before
// any folder is made: the errors of models_folder and model_pack, "auto.modelMissing" when
// a pack file is absent or of another size, the tool's remembered "ffmpeg.missing", the
// script check's and inspect_video's. Then the errors of the staging folder, the import,
// "file.writeFailed" ("file", "detail") for the stems and the attribution, and "cancelled"
// when the ticket went stale; the staging folder is removed on every failure.
Result<std::string> create_demo(const Studio& studio, const Auto& automation,
                                const JobKinds& jobs, LastScript& last_script);

}  // namespace dubdesk
