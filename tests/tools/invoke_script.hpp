#pragma once
// The line format of dubdesk-invoke's scripts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.hpp"

namespace dubdesk::testing {

struct ScriptCommand {
  bool detached = false;  // "&": start without waiting for the reply
  std::string label = "main";
  std::string name;
  Json args = Json::object();
};

struct ScriptSleep {
  int milliseconds = 0;
};

struct ScriptBlank {};

using ScriptLine = std::variant<ScriptBlank, ScriptSleep, ScriptCommand>;

// One line: blank or "# comment", "sleep MS", or "[&] [--label L] NAME [JSON-ARGS]" where
// JSON-ARGS is the rest of the line (an empty rest is {}). The failure text otherwise.
std::variant<ScriptLine, std::string> parse_script_line(std::string_view line);

}  // namespace dubdesk::testing
