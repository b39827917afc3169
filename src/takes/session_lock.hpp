#pragma once
// The process-wide lock around every read-modify-write of a session.json: take stores,
// quality checks, processing, exchange imports and the session write of a save. A holder
// that fails abnormally leaves it poisoned for the life of the process.
#include <variant>

#include "core/guarded.hpp"

namespace dubdesk {

inline Guarded<std::monostate> SESSION_LOCK;

}  // namespace dubdesk
