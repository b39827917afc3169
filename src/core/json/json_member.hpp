#pragma once
// Looking into JSON documents that may have any shape: a member or a text member of an
// object, none for anything else.
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

// The member of an object; null when the value is no object or has no such member.
inline const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The member's text when it is a JSON string.
inline std::optional<std::string> json_text_member(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace dubdesk
