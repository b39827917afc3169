#pragma once
// Finishing or discarding a save that a crash left in session-pending.json.
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

// The caller holds PROJECT_FILES_LOCK. A pending file that cannot be read, or whose
// documents fail their checks, is removed; one that passes is written with its "rev" (or
// the project's revision + 1 when it has none) and then removed. A failed write gives
// "project.recovery" with the failure's text and keeps the file for the next try.
Status apply_pending_save(const std::filesystem::path& folder);

}  // namespace dubdesk
