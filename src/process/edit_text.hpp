#pragma once
// The compact text of an edit list, as the edit preview's cache key reads it:
// [{"op":"gain","from":0.5,"to":1.25,"db":-6.0},{"op":"cut","from":3.0,"to":3.5}]
#include <span>
#include <string>

#include "core/error.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

// "io" with the writer's message should the writer fail.
Result<std::string> edits_json(std::span<const Edit> edits);

}  // namespace dubdesk
