#pragma once
// One catalogue file brought from a path outside the models folder (a move's old folder, a
// folder picked for an import) into a folder, verified on the way as a download is.
#include <filesystem>

#include "auto/catalogue.hpp"
#include "auto/model_stream.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

// Writes <destination>/<name>.part (an existing one is emptied first) from the source in
// 64 KiB chunks, then gives it the name by finish_model_file. Failures: "models.write"
// ("detail"), "file.unreadable" ("file": the name, "detail"; also for a source that is not
// a regular file, which is never opened for reading so a FIFO cannot hold the job),
// "models.download" (reading the source failed), "models.size", "cancelled", and from
// finish_model_file "models.checksum" ("model") or "models.write". Every failure but a
// failed final rename deletes the partial.
Status copy_model_file(const std::filesystem::path& destination, const ModelFile& file,
                       const std::filesystem::path& source, const JobTicket& ticket,
                       const ModelStream::Progress& progress);

}  // namespace dubdesk
