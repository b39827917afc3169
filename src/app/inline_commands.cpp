/*
 * Adds three light commands to the table, tying each handler to descriptors of its parameters.
 */
#include "app/inline_commands.hpp"

namespace dubdesk {

void register_inline_commands(CommandTable& table) {
  table.light("take_start", take_start, Arg<std::string>{"capture"},
              Arg<std::optional<std::string>>{"parent"});
  // Descriptors follow the handler's parameter order after env; errors and usage are both bool, so
  // swapping them would still compile.
  table.light("telemetry_consent", telemetry_consent, Arg<bool>{"errors"}, Arg<bool>{"usage"},
              State<Telemetry>{"telemetry"});
  table.light("update_state", update_state, State<Updates>{"updates"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
