#pragma once
// Messages from the booth window to the main window: a greeting, clock pings and key
// presses, re-emitted to the window "main" as "booth:hello", "booth:ping" and "booth:key".
#include <string>
#include <variant>

#include "core/command/command_table.hpp"

namespace dubdesk {

struct BoothHello {};

struct BoothPing {
  double t0 = 0;  // the booth page's clock in milliseconds
};

struct Key {
  std::string key;
  std::string code;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool repeat = false;
};

// Tagged by "kind" ("hello", "ping", "key"); members a variant does not know are ignored.
using BoothMsg = std::variant<BoothHello, BoothPing, Key>;

template <>
struct ArgDecoder<BoothMsg> {
  static constexpr std::string_view kType = "BoothMsg";
  static Decoded<BoothMsg> decode(const Json& value);
};

// 1 to 32 bytes, an upper-case ASCII letter first, then ASCII letters and digits only.
bool is_key_name(std::string_view text);

Result<Json> booth_send(CommandEnv& env, BoothMsg msg);

}  // namespace dubdesk
