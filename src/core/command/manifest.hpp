#pragma once
// The command set as config/commands.json declares it, generated at configure time: the
// one source of the command names, of what each command takes and of who may call it.
#include <span>
#include <string_view>

#include "core/command/command_mode.hpp"

namespace dubdesk {

struct ManifestCommand {
  std::string_view name;
  CommandMode mode;
  std::string_view args;  // "key:type" separated by blanks; a type ending in "?" is optional
  bool raw_body;          // takes a raw body with "x-" headers instead of arguments
  std::string_view topic;  // the folder of src/ whose commands.cpp registers it
};

struct GrantRow {
  std::string_view command;
  std::string_view windows;  // labels separated by blanks
};

}  // namespace dubdesk

#include "generated/command_manifest.hpp"

namespace dubdesk {

// Every command, in name order.
inline constexpr std::span<const ManifestCommand> kManifestCommands{generated::kCommands};

}  // namespace dubdesk
