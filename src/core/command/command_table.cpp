/*
 * Keeps commands in registration order and looks them up by exact name.
 */
#include "core/command/command_table.hpp"

namespace dubdesk {

bool CommandTable::add(CommandEntry entry) {
  if (find(entry.name) != nullptr) return false;
  entries_.push_back(std::move(entry));
  return true;
}

// The pointer leads into the vector, so a later add may leave it dangling.
const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace dubdesk
