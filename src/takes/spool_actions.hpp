#pragma once
// What the spool commands do with an entry: park a capture, store it into its project,
// export its WAV file, drop it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "core/json/json.hpp"
#include "takes/spool.hpp"
#include "takes/store_take.hpp"

namespace dubdesk {

// A spool request as its headers and body arrived, decoded but not yet checked.
struct SpoolUpload {
  TakeMeta meta;
  std::string project;
  std::string title;
  std::string line;
  std::string capture;
  Json error;
  std::string_view wav;
};

// Checks the ids, the size, the fault record, the metadata and the WAV, then writes the
// entry (WAV first) and answers the record as stored. A capture spooled again is replaced.
Result<Spooled> spool_take(const Spool& spool, SpoolUpload upload);

// Stores the entry through store_take, then removes it; answers TakeSaved. A refused store
// leaves the entry as it was.
Result<Json> save_spooled(const Spool& spool, const ProjectFolder& project_folder,
                          std::string_view capture);

// Copies the entry's WAV to a path the user picks in a save dialog (the entry stays);
// none when the dialog is cancelled. Copying onto the spooled file itself is refused
// ("file.writeFailed") so the capture is never destroyed by its own export.
Result<std::optional<std::string>> export_spooled(const Spool& spool, Dialogs& dialogs,
                                                  std::string_view capture, std::string title);

}  // namespace dubdesk
