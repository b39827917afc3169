#pragma once
// Saving a journaled capture as a WAV file where the user chooses. The journal is only
// read: the capture stays in it, to be recovered or discarded later.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "journal/journal.hpp"

namespace dubdesk {

// Checks the title and the head, asks for the file in a save dialog proposing
// "<project>-<line>-<first eight of the capture>.wav", and writes the joined capture to a
// temporary sibling of the target, renamed over it once it is whole and on disk. A name
// without the extension "wav" (in any case) gets it, and is refused when a file of the
// new name exists (save_target). Gives the written path, or none when the dialog is
// cancelled. "file.writeFailed" when the file cannot be created or put in place,
// "journal.io" when a write fails, and the errors of check_dialog_title and
// load_capture; a failed export leaves the target as it was and no file of its own.
Result<std::optional<std::string>> journal_export(const Journal& journal, Dialogs& dialogs,
                                                  std::string_view capture, std::string title);

}  // namespace dubdesk
