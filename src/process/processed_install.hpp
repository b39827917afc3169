#pragma once
// The swap that installs a processing run's ".processed-next" as the project's
// "processed": one exchange, so readers see the old folder or the new one, never a mix.
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

// Puts `next` in place of "processed" by replace_folder ("process.install" "detail" when
// it cannot, the old folder whole), carries the old "preview" over and removes every
// ".processed-old-" folder an earlier version's swap left. Once the new folder is in place,
// a failing clean-up is logged and the install still succeeds.
Status install_processed(const std::filesystem::path& project, const std::filesystem::path& next);

}  // namespace dubdesk
