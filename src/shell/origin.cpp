#include "shell/origin.hpp"

namespace dubdesk {

bool navigation_allowed(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  // The origin must end here: "app://localhost.evil/" or "app://localhost:8080/" are others.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_page_blob(std::string_view uri) {
  constexpr std::string_view kBlob = "blob:";
  if (!uri.starts_with(kBlob)) return false;
  const std::string_view inner = uri.substr(kBlob.size());
  return navigation_allowed(inner) && inner.size() > kAppOrigin.size() &&
         inner[kAppOrigin.size()] == '/';
}

}  // namespace dubdesk
