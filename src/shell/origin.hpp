#pragma once
// The addresses the shell serves: the web application from the app scheme's origin, and
// command calls on the "ipc" scheme (the security policy's connect-src admits "ipc:").
#include <string_view>

namespace dubdesk {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

// Whether a web view may navigate (or open a window) to this address: only pages of the
// application's own origin. Everything else (other schemes, hosts, ports) is refused.
bool navigation_allowed(std::string_view uri);

// Whether an address is a blob the application's own page made ("blob:null/…", its origin
// being opaque, or "blob:app://localhost/…"): such a navigation is a file the page offers
// for download, never a page to show. Only the application's pages run in its web views.
bool is_page_blob(std::string_view uri);

}  // namespace dubdesk
