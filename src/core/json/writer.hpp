#pragma once
// The one JSON writer of the program. Pretty text: two blanks of indentation per level,
// each member and element on its own line, ": " after a key, "{}" and "[]" for empty
// containers. Compact text: the same tokens without any white space. Texts are written as
// UTF-8 with only the escapes JSON requires; integers as integers; floats as
// json_float_text writes them (12.0, 1e-6), non-finite floats as null.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

enum class JsonLayout { Compact, Pretty };

// Appends the text of value to out. In the pretty layout `level` is the nesting level the
// value starts at (its inner lines are indented from there). Fails, leaving out partly
// written, on a text that is not valid UTF-8 and on values that JSON text cannot hold.
JsonResult<void> json_write(std::string& out, const Json& value, JsonLayout layout,
                            std::size_t level = 0);
JsonResult<std::string> json_text(const Json& value, JsonLayout layout);

// Appends text as a quoted JSON string. Fails when the text is not valid UTF-8.
JsonResult<void> json_write_string(std::string& out, std::string_view text);

}  // namespace dubdesk
