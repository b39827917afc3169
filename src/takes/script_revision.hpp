#pragma once
// The revision a script document stands at.
#include <cstdint>

#include "core/json/json.hpp"

namespace dubdesk {

// The "rev" of the last entry of the script's "revisions" when it is a whole number;
// 0 otherwise (no list, an empty list, or a last entry without a whole "rev").
std::uint64_t script_revision(const Json& script);

}  // namespace dubdesk
