#pragma once
// The one JSON text reader of the program (nlohmann's parser driven through its SAX
// interface). Exactly one value, optionally surrounded by blanks (space, tab, line feed,
// carriage return); a byte-order mark is refused. Integers stay integers (10 reads as an
// integer, 10.0 and 1e1 as floats). Failures name the fault in the usual reader words
// ("EOF while parsing an object", "expected `:`", "key must be a string", "trailing comma",
// "trailing characters", "recursion limit exceeded", "duplicate field `k`", ...) with the
// line and column where it was noticed.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

struct JsonReadOptions {
  // Objects and arrays nested deeper than this are refused ("recursion limit exceeded").
  std::size_t max_depth = 128;
  // Decides for each object whether a repeated key is refused ("duplicate field `k`").
  // It is given the object's path from the top: the member keys leading to it, an array
  // element as its decimal index. Where it is not set or answers false, the later value
  // replaces the earlier one in the earlier one's place.
  std::function<bool(std::span<const std::string> path)> refuse_duplicates;

  // Refuses a repeated key in every object.
  static JsonReadOptions strict();
};

// The failure noticed at the byte with the given 1-based count of the text (0: before the
// first byte), with its line and column.
JsonError json_error_at(std::string message, std::string_view text, std::size_t count);

JsonResult<Json> json_parse(std::string_view text, const JsonReadOptions& options = {});

}  // namespace dubdesk
