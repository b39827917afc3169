#pragma once
// Script lines as the take services look them up.
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// 1 to 16 bytes, each an ASCII letter, digit, "-" or "_".
bool is_line_id(std::string_view id);

// The first object of the script's "lines" whose "id" is the text `id`; "take.lineMissing"
// when there is none or the id breaks the line id rule.
Result<const Json*> find_line(const Json& script, std::string_view id);

}  // namespace dubdesk
