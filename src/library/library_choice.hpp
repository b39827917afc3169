#pragma once
// Choosing the library folder: the default folder, the writable probe and the one switch
// through which every choice goes.
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/host/dialogs.hpp"
#include "library/recovery_guard.hpp"
#include "library/studio.hpp"

namespace dubdesk {

enum class ProbeMode {
  CreateMissing,  // make the folder and its parents first (a choice or a retry)
  ExistingOnly,   // only look: a missing folder is a failure (the snapshot)
};

// Writes and removes the empty file ".probe-<pid>" in the folder; the system error when
// the folder cannot be made, written or cleaned.
SysResult<void> probe_writable(const std::filesystem::path& folder, ProbeMode mode);

// The home folder ($HOME) joined with "Halvorne Dubdesk"; "io" ("detail") when HOME is not
// set or is not valid UTF-8. Nothing is created.
Result<std::filesystem::path> default_library_dir();

// Makes the folder the library: refused with "library.unwritable" ("detail") before
// anything is made when its path is not valid UTF-8 (settings.json could not record it),
// with "library.busy" while any project is claimed (also for the current folder),
// "library.unwritable" ("detail") when the probe fails, or the error of set_setting; only
// after settings.json records the folder does the studio switch. Then the staging folders of interrupted builds in it are swept. "internal"
// "poisoned lock" from either lock of the studio. The library stays as it was on failure.
Status set_library(Studio& studio, const std::filesystem::path& folder);

// With retry: the current library again (created anew when it was removed), without the
// recovery check; "library.notChosen" when there is none. Without: the default folder,
// after the recovery check.
Status choose_library(Studio& studio, const RecoveryGuard& recovery, bool retry);

// The folder the user picks in the dialog titled `title` becomes the library: true; false
// when the dialog is closed without a folder. The recovery check and the title check
// ("request.invalid") come before any dialog opens.
Result<bool> pick_library(Studio& studio, const RecoveryGuard& recovery, Dialogs& dialogs,
                          std::string title);

}  // namespace dubdesk
