#include "booth/commands.hpp"

#include "booth/booth_messages.hpp"
#include "booth/booth_window.hpp"

namespace dubdesk {

void install_booth(CommandTable& table) {
  // It waits for the window system, so it runs on a worker of its own.
  table.blocking("booth_window", booth_window, Arg<BoothWindowOp>{"op"});
  table.light("booth_send", booth_send, Arg<BoothMsg>{"msg"});
}

}  // namespace dubdesk
