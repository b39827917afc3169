#pragma once
// The fixed set of command names, in name order as the command manifest lists them. The
// dispatcher matches a name against it by length, then byte for byte.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/command/manifest.hpp"

namespace dubdesk {

inline constexpr auto kCommandNames = [] {
  std::array<std::string_view, kManifestCommands.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kManifestCommands[i].name;
  return names;
}();

// The position of the name in kCommandNames, or none for a name outside the set.
std::optional<std::size_t> command_index(std::string_view name);

}  // namespace dubdesk
