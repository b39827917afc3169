#pragma once
// The swap that installs a processing run's ".processed-next" as the project's
// "processed": two renames, so readers see the old folder or the new one, never a mix.
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

// Moves "processed" aside to ".processed-old-<stamp>-<n>" ("process.busy" "detail" when it
// cannot), `next` to "processed" ("process.install" "detail" after moving the old one back),
// carries the old "preview" over and removes every ".processed-old-" folder. Once the new
// folder is in place, a failing clean-up is logged and the install still succeeds.
Status install_processed(const std::filesystem::path& project, const std::filesystem::path& next);

}  // namespace dubdesk
