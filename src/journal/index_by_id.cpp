/*
 * Keeps a map from id text to a full copy of the record that carries it.
 */
#include "journal/index_by_id.hpp"

namespace dubdesk {

void index_by_id(std::unordered_map<std::string, Json>& index, const Json& value) {
  if (!value.is_object()) return;
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string()) return;
  index.insert_or_assign(id->get<std::string>(), value);
}

}  // namespace dubdesk
