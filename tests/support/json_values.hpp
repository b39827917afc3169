#pragma once
// JSON in the tests: a fixture's text parsed (it must be valid JSON) and a value written
// compact, to compare with an expected text.
#include <string>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace dubdesk {

inline Json parse(std::string_view text) { return json_parse(text).value(); }

inline std::string compact(const Json& value) {
  return json_text(value, JsonLayout::Compact).value();
}

}  // namespace dubdesk
