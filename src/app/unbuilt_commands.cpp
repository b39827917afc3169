#include "app/unbuilt_commands.hpp"

namespace dubdesk {

AppError unavailable_command_error() { return error_internal("not available in this build"); }

void register_unbuilt_commands(CommandTable& table) {
  for (std::string_view name : kUnbuiltCommands) {
    table.light(name, [](CommandEnv&) -> Result<Json> {
      return Unexpected(unavailable_command_error());
    });
  }
}

}  // namespace dubdesk
