#pragma once
// The line ids of a script document.
#include <string>
#include <unordered_set>

#include "core/json/json.hpp"

namespace dubdesk {

// The "id" texts of the objects in the script's "lines" array; the empty set when the
// script is no object or has no "lines" array.
std::unordered_set<std::string> script_line_ids(const Json& script);

}  // namespace dubdesk
