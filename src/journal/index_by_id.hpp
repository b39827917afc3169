#pragma once
// Indexing JSON records (script lines, journal entries) by their "id".
#include <string>
#include <unordered_map>

#include "core/json/json.hpp"

namespace dubdesk {

// Enters the value under its "id" when it is an object whose "id" is a text (a later entry
// with the same id replaces the earlier one); other values are ignored.
void index_by_id(std::unordered_map<std::string, Json>& index, const Json& value);

}  // namespace dubdesk
