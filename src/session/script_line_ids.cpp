/*
 * Tolerates a script of the wrong shape by giving no ids instead of an error, and leaves each
 * entry to insert_id.
 */
#include "session/script_line_ids.hpp"

#include "mix/mix_document.hpp"

namespace dubdesk {

std::unordered_set<std::string> script_line_ids(const Json& script) {
  std::unordered_set<std::string> ids;
  if (!script.is_object()) return ids;
  const auto lines = script.find("lines");
  if (lines == script.end() || !lines->is_array()) return ids;
  for (const Json& line : *lines) insert_id(ids, line);
  return ids;
}

}  // namespace dubdesk
