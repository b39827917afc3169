#include "app/commands.hpp"

#include "app/inline_commands.hpp"
#include "app/unbuilt_commands.hpp"
#include "booth/booth_messages.hpp"
#include "library/commands.hpp"
#include "session/commands.hpp"
#include "timecode/commands.hpp"

namespace dubdesk {

const CommandTable& app_command_table() {
  static const CommandTable table = [] {
    CommandTable commands;
    register_inline_commands(commands);
    register_booth_commands(commands);
    register_library_commands(commands);
    register_session_commands(commands);
    register_timecode_commands(commands);
    register_unbuilt_commands(commands);
    return commands;
  }();
  return table;
}

}  // namespace dubdesk
