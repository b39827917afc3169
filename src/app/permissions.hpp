#pragma once
#include <string_view>

namespace dubdesk {

// Whether the window with this label is refused the command before the command runs; the
// refusal reads refusal_not_allowed(command). The window "main" may call every command but
// booth_send and booth_window, the window "booth" only those two. A name outside the
// command set is no question of permission (it is refused as not found).
bool acl_refuses(std::string_view window_label, std::string_view command);

}  // namespace dubdesk
