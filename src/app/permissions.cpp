/*
 * Decides from the window label and the command name alone.
 */
#include "app/permissions.hpp"

#include "app/command_names.hpp"

namespace dubdesk {

bool acl_refuses(std::string_view window_label, std::string_view command) {
  if (!command_index(command)) return false;
  const bool booth_command = command == "booth_send" || command == "booth_window";
  if (window_label == "main") return booth_command;
  if (window_label == "booth") return !booth_command;
  // A window with any other label is refused every command of the set.
  return true;
}

}  // namespace dubdesk
