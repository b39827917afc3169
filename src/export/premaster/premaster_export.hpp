#pragma once
// The premaster export: a folder "<id>-stems" in a folder the user picks, holding one
// 32-bit float stem per heard role, the dialogue, the bed when it is heard, the film's
// separated music and effects when they belong to its current sound, and a manifest, all of
// one length. Everything is written into a hidden staging folder beside it, which the
// commit puts in place only while the project still is what was rendered.
#include <filesystem>
#include <string>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"
#include "core/job/job.hpp"
#include "core/json/json.hpp"
#include "export/temp_path.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The staging folder, removed with everything in it when the export ends (after a commit
// nothing is left to remove).
using PremasterStaging = TempPath;

// The "export" job event of stage "stems" (sent when its per mille changes).
void report_premaster_progress(Job& job, double fraction);

// Exports the project's premaster into `parent`: {"dir", "roles", "bed", "originals",
// "withheld", "seconds", "fingerprint"}. Refusals and failures in the order they are met:
// project_dir's, "project.busy", the tool's remembered error, the recovery's and the
// documents', the plan's, "delivery.notProcessed" (nothing made), "folder.unwritable",
// "delivery.ownFolder", "delivery.folderTaken" (a folder of that name that is no premaster,
// kept), then those of the decoders, the stems, the originals, the manifest and the commit.
Result<Json> premaster_export(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                              const JobTicket& ticket, const std::string& id, const std::filesystem::path& parent);

// Asks for the parent folder (starting in the project's origin folder) and exports into it;
// null when the dialog is cancelled, "request.invalid" for a bad title before any dialog.
Result<Json> export_premaster(Studio& studio, const Catalogue& catalogue, Dialogs& dialogs,
                              Emitter& emitter, const JobTicket& ticket, const std::string& id, std::string title);

}  // namespace dubdesk
