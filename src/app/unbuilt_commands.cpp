/*
 * Fills the gaps in the command table, so it has to run after the built commands are registered: a
 * name already found is left alone.
 */
#include "app/unbuilt_commands.hpp"

#include "app/command_names.hpp"

namespace dubdesk {

std::vector<std::string_view> register_unbuilt_commands(CommandTable& table) {
  std::vector<std::string_view> unbuilt;
  for (std::string_view name : kCommandNames) {
    if (table.find(name) != nullptr) continue;
    table.light(name, [](CommandEnv&) -> Result<Json> {
      return Unexpected(error_unavailable());
    });
    unbuilt.push_back(name);
  }
  return unbuilt;
}

}  // namespace dubdesk
