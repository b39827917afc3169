#include "core/command/refusals.hpp"

#include <fmt/format.h>

#include "core/json/writer.hpp"

namespace dubdesk {
namespace {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return fmt::format("the number {}", json_text(value, JsonLayout::Compact).value_or("?"));
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "a value of another kind";
  }
}

}  // namespace

std::string refusal_not_found(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

std::string refusal_not_allowed(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

std::string refusal_invalid_args(std::string_view command, std::string_view key,
                                 std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string refusal_state_not_managed(std::string_view command, std::string_view field) {
  return fmt::format("state not managed for field `{}` on command `{}`", field, command);
}

std::string reason_missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string reason_expected(std::string_view what, const Json& found) {
  return fmt::format("expected {}, found {}", what, describe(found));
}

std::string reason_in_item(std::size_t index, std::string_view reason) {
  return fmt::format("item {}: {}", index, reason);
}

std::string reason_missing_field(std::string_view field) {
  return fmt::format("missing field `{}`", field);
}

std::string reason_in_field(std::string_view field, std::string_view reason) {
  return fmt::format("field `{}`: {}", field, reason);
}

std::string reason_unknown_variant(std::string_view tag) {
  return fmt::format("unknown variant `{}`", tag);
}

}  // namespace dubdesk
