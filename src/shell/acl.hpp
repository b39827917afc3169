#pragma once
// The permission check of every command call: the grants resolved from the capability and
// permission files of config/ (generated into the application context).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dubdesk {

// Command name → labels of the windows that may call it. Holds every command that some
// permission names, also those granted to no window.
using Grants = std::map<std::string, std::vector<std::string>, std::less<>>;

enum class Access {
  Allowed,
  NotAllowed,  // a known command that this window may not call
  Unknown,     // a name that no permission names
};

Access check_access(const Grants& grants, std::string_view command, std::string_view label);

// The refusal text for a call that is not allowed: "Command NAME not allowed by ACL", or
// "Command NAME not found" for an unknown name.
std::string access_refusal(Access access, std::string_view command);

}  // namespace dubdesk
