#pragma once
// auto_import_models: catalogue files the models folder lacks, copied in from a folder the
// user picks and verified as a download is.
#include <cstdint>
#include <optional>
#include <string>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"

namespace dubdesk {

// After the title check ("request.invalid", no dialog) and the folder dialog (cancelled:
// none), every missing catalogue file that lies directly in the picked folder as a regular
// file under its catalogue name is copied in, in catalogue order; the count of files copied.
// "job" events of kind "models", stage "import", the last one at 1. The first failure ends
// the import ("models.moving", "models.folder", "models.write", "file.unreadable",
// "models.download", "models.size", "models.checksum", "cancelled"); files imported before
// it stay.
Result<std::optional<std::uint64_t>> auto_import_models_task(Auto& automation, Emitter& emitter,
                                                             Dialogs& dialogs, std::string title);

}  // namespace dubdesk
