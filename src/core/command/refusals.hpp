#pragma once
// The texts with which a command call is refused before any of its work runs. The shell
// and the dispatcher answer them as JSON strings, never as error records; every such text
// is built here so both sides agree on it.
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

// "Command NAME not found": the name is outside the command set.
std::string refusal_not_found(std::string_view command);
// "Command NAME not allowed by ACL": the calling window may not use the command.
std::string refusal_not_allowed(std::string_view command);
// "invalid args `KEY` for command `NAME`: REASON".
std::string refusal_invalid_args(std::string_view command, std::string_view key,
                                 std::string_view reason);
// A managed state that was never registered, refused like an argument.
std::string refusal_state_not_managed(std::string_view command, std::string_view field);

// The reasons inside "invalid args".
std::string reason_missing_key(std::string_view command, std::string_view key);
// "expected WHAT, found …" naming the kind of the value that was given.
std::string reason_expected(std::string_view what, const Json& found);
std::string reason_in_item(std::size_t index, std::string_view reason);
std::string reason_missing_field(std::string_view field);
std::string reason_in_field(std::string_view field, std::string_view reason);
std::string reason_unknown_variant(std::string_view tag);

}  // namespace dubdesk
