#pragma once
// The JSON value type of the whole program: members keep their insertion order.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace dubdesk {

using Json = nlohmann::ordered_json;

// A failure to read or write JSON: the message as the reader phrases it, and the position
// (1-based line and column; 0 when the failure has no position).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const JsonError&) const = default;
};

}  // namespace dubdesk
