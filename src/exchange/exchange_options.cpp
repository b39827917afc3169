/*
 * Turns the JSON options of the roles and return commands into typed structs, or into a refusal
 * text. Both decoders work in the same order: the value must be an object, then unknown keys are
 * refused, then the members are read. A misspelt key is therefore reported as unknown before the
 * key it was meant to be is reported missing.
 */
#include "exchange/exchange_options.hpp"

#include <set>

#include "core/command/refusals.hpp"

namespace dubdesk {
namespace {

// The member decoded into `into`; a missing or ill-typed member is refused naming it.
template <class T>
Decoded<void> field(const Json& object, std::string_view key, T& into) {
  const auto found = object.find(std::string(key));
  if (found == object.end()) return tl::unexpected(reason_missing_field(key));
  auto decoded = ArgDecoder<T>::decode(*found);
  if (!decoded) return tl::unexpected(reason_in_field(key, decoded.error()));
  into = std::move(*decoded);
  return {};
}

Decoded<void> only_keys(const Json& object, const std::set<std::string, std::less<>>& keys) {
  for (const auto& [key, member] : object.items()) {
    if (!keys.contains(key)) return tl::unexpected("unknown field `" + key + "`");
  }
  return {};
}

}  // namespace

Decoded<RolesOptions> roles_options_from_value(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  if (auto known = only_keys(value, {"roles", "picture", "bed", "preroll"}); !known) {
    return tl::unexpected(known.error());
  }
  RolesOptions options;
  // The braced list runs all three reads, left to right, before the loop looks at the first
  // result. With both "roles" and "bed" missing, the refusal names "roles".
  for (auto read : {field(value, "roles", options.roles), field(value, "picture", options.picture),
                    field(value, "bed", options.bed)}) {
    if (!read) return tl::unexpected(read.error());
  }
  // Read apart from the others because absence and null are both accepted here and leave the
  // optional empty.
  const auto preroll = value.find("preroll");
  if (preroll != value.end() && !preroll->is_null()) {
    auto seconds = ArgDecoder<double>::decode(*preroll);
    if (!seconds) return tl::unexpected(reason_in_field("preroll", seconds.error()));
    options.preroll = *seconds;
  }
  return options;
}

Decoded<ReturnOptions> return_options_from_value(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  if (auto known = only_keys(value, {"all", "author"}); !known) return tl::unexpected(known.error());
  ReturnOptions options;
  for (auto read : {field(value, "all", options.all), field(value, "author", options.author)}) {
    if (!read) return tl::unexpected(read.error());
  }
  return options;
}

}  // namespace dubdesk
