#pragma once
// The permission check of every command call, against the grants of config/commands.json.
// The shell checks every call of a page with it; the in-process harness checks the same.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dubdesk {

// Command name → labels of the windows that may call it. Holds every command and shell
// operation, also those granted to no window.
using Grants = std::map<std::string, std::vector<std::string>, std::less<>>;

// The grants of the manifest.
const Grants& command_grants();

enum class Access {
  Allowed,
  NotAllowed,  // a known command that this window may not call
  Unknown,     // a name outside the manifest
};

Access check_access(const Grants& grants, std::string_view command, std::string_view label);

// The refusal text for a call that is not allowed: "Command NAME not allowed by ACL", or
// "Command NAME not found" for an unknown name.
std::string access_refusal(Access access, std::string_view command);

}  // namespace dubdesk
