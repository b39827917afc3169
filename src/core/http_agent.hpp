#pragma once
// The one place where outgoing HTTP requests get the program's user-agent text.
#include <curl/curl.h>

namespace dubdesk {

inline constexpr const char* kUserAgent = "Dubdesk";

// Sets the handle's user agent to "Dubdesk" and gives the handle back; every other setting
// stays the caller's.
CURL* http_agent(CURL* handle);

}  // namespace dubdesk
