#pragma once
// Puts back a "processed" folder that an interrupted swap of an earlier version, which
// moved the old folder aside before renaming the new one, left missing.
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

// When the project has no "processed", renames the newest ".processed-old-" entry (by
// last write time, the greater path between equal times) to "processed". "io" when the
// project folder cannot be listed, "process.restore" when the rename fails.
Status recover_processed_folder(const std::filesystem::path& folder);

}  // namespace dubdesk
