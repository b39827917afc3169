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
  // The app scheme's pages have an opaque origin, which their blobs name as "null".
  for (const std::string_view origin : {std::string_view("null"), kAppOrigin}) {
    if (inner.starts_with(origin) && inner.size() > origin.size() + 1 && inner[origin.size()] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace dubdesk
