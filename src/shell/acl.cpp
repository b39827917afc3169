/*
 * Looks a command up in the grants and compares the window's label with those listed, telling an
 * unknown name apart from a refused one.
 */
#include "shell/acl.hpp"

#include <algorithm>

#include "core/command/refusals.hpp"

namespace dubdesk {

Access check_access(const Grants& grants, std::string_view command, std::string_view label) {
  const auto it = grants.find(command);
  if (it == grants.end()) return Access::Unknown;
  // This may be an empty list: a command granted to no window is NotAllowed, not Unknown.
  const auto& windows = it->second;
  return std::find(windows.begin(), windows.end(), label) != windows.end() ? Access::Allowed
                                                                           : Access::NotAllowed;
}

std::string access_refusal(Access access, std::string_view command) {
  return access == Access::Unknown ? refusal_not_found(command) : refusal_not_allowed(command);
}

}  // namespace dubdesk
