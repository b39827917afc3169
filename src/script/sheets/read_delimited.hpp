#pragma once
// Comma-, semicolon- or tab-separated text with double-quoted fields.
#include <optional>
#include <string_view>

#include "script/script_grid.hpp"

namespace dubdesk {

// The delimiter of the first non-blank line: the most frequent of ";", "," and TAB outside
// quotes (";" before TAB before "," on equal counts; "," when none occurs).
char sniff_delimiter(std::string_view text);

// Rows of untrimmed fields; `delimiter` none means sniffed. The text has LF line ends.
ScriptRows read_delimited(std::string_view text, std::optional<char> delimiter);

}  // namespace dubdesk
