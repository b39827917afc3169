#pragma once
// The ids of the objects of a document: the lines of a script document, the roles of its
// role list.
#include <string>
#include <unordered_set>

#include "core/json/json.hpp"

namespace dubdesk {

// Adds the value's "id" to the set when the value is an object whose "id" is a text.
void insert_id(std::unordered_set<std::string>& ids, const Json& value);

// The "id" texts of the objects in the script's "lines" array; the empty set when the
// script is no object or has no "lines" array.
std::unordered_set<std::string> script_line_ids(const Json& script);

}  // namespace dubdesk
