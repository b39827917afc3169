#pragma once
// The check that every writer of a project's script document runs before it stores one.
#include <cstdint>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// Checks the shape and bounds of a script document (lines, roles, revision log) and
// gives the first fault found. Reads only: a document that passes is stored unchanged.
// When `bounded`, every line's window must end within `frames`; otherwise `frames` is
// ignored.
Status validate_script(const Json& script, bool bounded, std::uint64_t frames);

}  // namespace dubdesk
