/*
 * Clears temporaries of dead runs, first in each folder of the library and its "processed"
 * subfolder, then in the remembered folders outside it. Without a library only the second step
 * runs.
 */
#include "library/killed_runs.hpp"

#include <system_error>

#include "core/temp_names.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

fs::path temp_folders_file(const Studio& studio) { return studio.settings_file.parent_path() / "temp-folders.txt"; }

void sweep_killed_runs(const Studio& studio) {
  if (auto library = library_dir(studio)) {
    std::error_code ec;
    fs::directory_iterator entries(*library, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
      std::error_code kind;
      // Has its own error code, so an entry that cannot be examined is skipped without ending the
      // walk, which stops on ec.
      if (!entries->is_directory(kind)) continue;
      sweep_dead_temps(entries->path());
      sweep_dead_temps(entries->path() / "processed");
    }
  }
  sweep_remembered_folders(temp_folders_file(studio));
}

}  // namespace dubdesk
