#pragma once
// Case and letter rules of protocol texts (header names, ids): ASCII letters and digits only,
// whatever the locale.
#include <string>
#include <string_view>

namespace dubdesk {

std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool is_ascii_alnum(char c);

}  // namespace dubdesk
