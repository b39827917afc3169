#pragma once
// Turning a journaled capture into an ordinary take of its line, then discarding the
// journal. Repeating it is safe: a capture already stored as a take only loses its journal.
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "journal/journal.hpp"
#include "takes/store_take.hpp"

namespace dubdesk {

// A capture this process is still recording is refused ("request.invalid" "journal: the
// capture is still being recorded"): its journal must stay until the recording ends.
// When session.json already holds a take of the capture (the first entry whose "capture"
// is the id) and its file is in "takes" or "takes/trash", the journal is discarded and
// {"project", "file", "seconds", "meta"} of that take answered. Otherwise the joined
// capture, with its peak and RMS levels, is stored through store_take, the journal
// discarded and store_take's answer given with "project" added. "journal.takeTooLong"
// when the WAV would pass 128 MiB; the errors of load_capture, of the project folder, of
// reading session.json, of store_take and of discard_capture. Only a failing discard
// leaves the journal in part.
Result<Json> journal_recover(Journal& journal, const ProjectFolder& project_folder,
                             std::string_view capture);

}  // namespace dubdesk
