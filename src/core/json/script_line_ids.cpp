/*
 * Collects the text ids of a script's line objects into a set, where repeated ids collapse into
 * one; input of another shape is skipped and gives fewer ids, not an error.
 */
#include "core/json/script_line_ids.hpp"

namespace dubdesk {

void insert_id(std::unordered_set<std::string>& ids, const Json& value) {
  if (!value.is_object()) return;
  const auto id = value.find("id");
  if (id != value.end() && id->is_string()) ids.insert(id->get<std::string>());
}

std::unordered_set<std::string> script_line_ids(const Json& script) {
  std::unordered_set<std::string> ids;
  if (!script.is_object()) return ids;
  const auto lines = script.find("lines");
  if (lines == script.end() || !lines->is_array()) return ids;
  for (const Json& line : *lines) insert_id(ids, line);
  return ids;
}

}  // namespace dubdesk
