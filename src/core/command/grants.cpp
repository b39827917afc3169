#include "core/command/grants.hpp"

#include <algorithm>

#include "core/command/manifest.hpp"
#include "core/command/refusals.hpp"

namespace dubdesk {

namespace {

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

const Grants& command_grants() {
  static const Grants grants = [] {
    Grants built;
    for (const GrantRow& row : generated::kGrants) {
      built.emplace(std::string(row.command), split_blanks(row.windows));
    }
    return built;
  }();
  return grants;
}

Access check_access(const Grants& grants, std::string_view command, std::string_view label) {
  const auto it = grants.find(command);
  if (it == grants.end()) return Access::Unknown;
  const auto& windows = it->second;
  return std::find(windows.begin(), windows.end(), label) != windows.end() ? Access::Allowed
                                                                           : Access::NotAllowed;
}

std::string access_refusal(Access access, std::string_view command) {
  return access == Access::Unknown ? refusal_not_found(command) : refusal_not_allowed(command);
}

}  // namespace dubdesk
