#pragma once
// A project folder copied from elsewhere, picked in a folder dialog, becomes a new project
// of the library: its script, its film settings, its picture and the plain WAV media of a
// fixed set of folders are copied into a staging folder, a fresh session, mix and project
// record are written there, and one rename moves it into the library.
#include <optional>
#include <string>

#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The new project's id; none when the dialog is cancelled. "package.missing" ("file") when
// "script.json", "film.json" or "picture.mp4" is no regular file; the readers' errors;
// "project.fileInvalid" ("file": "film.json", "detail": "no fps or frames", "no voiceLufs" or "film.json:
// bad clock or voice level"); the script check's; the staging folder's; "file.writeFailed"
// ("file", "detail") for a file not copied, "io" for a folder not made; the session's and
// the writers'. Only regular files are copied: links inside the folders, folders, FIFOs
// and devices are passed over. Sends the "job" events of kind "import": "copy" 0, 0.3 and
// 0.9, "finish" 1.
Result<std::optional<std::string>> import_package(AppHandle& app, const Studio& studio,
                                                  std::string title);

}  // namespace dubdesk
