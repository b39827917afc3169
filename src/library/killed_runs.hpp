#pragma once
// At the studio's start: the temporaries that killed runs left (temp_name's dead names) in
// every project of the library, in their "processed" folders, and in the folders outside the
// library that runs wrote into.
#include <filesystem>

#include "library/studio.hpp"

namespace dubdesk {

// The list of folders outside the library where runs wrote temporaries (remember_temp_folder),
// beside the settings.
std::filesystem::path temp_folders_file(const Studio& studio);

// Failures are passed over: a leftover is only a stray temporary.
void sweep_killed_runs(const Studio& studio);

}  // namespace dubdesk
