#pragma once
// The JSON value type of the whole program: members keep their insertion order.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tl/expected.hpp>

namespace dubdesk {

using Json = nlohmann::ordered_json;

// An optional as a member value: null when it holds nothing.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A failure to read or write JSON: the message as the reader phrases it ("trailing comma"),
// and the position where the reader noticed it (1-based line; the column counts the bytes
// of that line up to and including the offending one, 0 at the very start of a line).
// A failure without a position (every writing failure) has line 0.
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = tl::expected<T, JsonError>;

// "trailing comma at line 1 column 8"; the message alone when there is no position.
std::string json_error_text(const JsonError& error);

}  // namespace dubdesk
