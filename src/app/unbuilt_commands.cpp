#include "app/unbuilt_commands.hpp"

#include "app/command_names.hpp"

namespace dubdesk {

AppError unavailable_command_error() { return error_internal("not available in this build"); }

std::vector<std::string_view> register_unbuilt_commands(CommandTable& table) {
  std::vector<std::string_view> unbuilt;
  for (std::string_view name : kCommandNames) {
    if (table.find(name) != nullptr) continue;
    table.light(name, [](CommandEnv&) -> Result<Json> {
      return Unexpected(unavailable_command_error());
    });
    unbuilt.push_back(name);
  }
  return unbuilt;
}

}  // namespace dubdesk
