#pragma once
// The options objects of the package commands, as the command layer decodes them: every
// key named here, no other.
#include <optional>
#include <string>
#include <vector>

#include "core/command/arg_decode.hpp"

namespace dubdesk {

struct RolesOptions {
  std::vector<std::string> roles;  // in the order picked
  bool picture = false;
  bool bed = false;
  std::optional<double> preroll;  // s; absent or null: none
};

struct ReturnOptions {
  bool all = false;
  std::string author;
};

// "roles", "picture" and "bed" required, "preroll" a number or null.
Decoded<RolesOptions> roles_options_from_value(const Json& value);
// "all" and "author" required.
Decoded<ReturnOptions> return_options_from_value(const Json& value);

template <>
struct ArgDecoder<RolesOptions> {
  static constexpr std::string_view kType = "RolesOutOptions";
  static Decoded<RolesOptions> decode(const Json& value) { return roles_options_from_value(value); }
};

template <>
struct ArgDecoder<ReturnOptions> {
  static constexpr std::string_view kType = "TakesBackOptions";
  static Decoded<ReturnOptions> decode(const Json& value) { return return_options_from_value(value); }
};

}  // namespace dubdesk
