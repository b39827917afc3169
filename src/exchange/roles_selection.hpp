#pragma once
// The part of a script that a roles package carries: the chosen roles and their live lines.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

struct RolesSelection {
  std::vector<ManifestRole> roles;  // in request order
  Json script;                      // the script with only those roles and lines
  std::vector<ManifestLine> lines;  // in script order, each with its text key
};

// "exchange.noRoles" for no id, more than 64, an id twice or one the script lacks;
// "exchange.noLines" when no line of those roles is live (no "cut", or "cut" null).
Result<RolesSelection> select_roles(const Json& script, const std::vector<std::string>& ids);

}  // namespace dubdesk
