#pragma once
// The two process-wide locks over project documents. PROJECT_FILES_LOCK is held wherever
// a project's documents are read or written as a set (job bundles, opening a project,
// saving an edit), so no reader sees half of a save. SESSION_LOCK (takes/session_lock.hpp)
// is held around every read-modify-write of a session.json. Where both are held,
// PROJECT_FILES_LOCK is taken first. A holder that fails abnormally leaves the lock
// poisoned for the life of the process.
#include <variant>

#include "core/guarded.hpp"
#include "takes/session_lock.hpp"

namespace dubdesk {

inline Guarded<std::monostate> PROJECT_FILES_LOCK;

}  // namespace dubdesk
