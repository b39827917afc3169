#pragma once
// Finishing or discarding a save that a crash left in session-pending.json.
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

// The caller holds the project's lock. A pending file that is no JSON, or whose documents
// fail their checks, is moved aside as "session-pending-<time>.rejected.json"; one that
// passes is written with its "rev" (or the project's revision + 1 when it has none) and
// then removed. A file that cannot be read, a failed write and a failed move give
// "project.recovery" with the failure's text and keep the file for the next try.
Status apply_pending_save(const std::filesystem::path& folder);

}  // namespace dubdesk
