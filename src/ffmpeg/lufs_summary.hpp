#pragma once
// The integrated loudness of the summary that the tool's EBU R 128 meter prints.
#include <optional>
#include <string_view>

namespace dubdesk {

// A loudness read from the tool counts only when finite and above -70 LUFS (silence).
bool valid_lufs(double value);

// Walks the lines from the last one up ("\r" also ends a line) to the first one of the
// form "I: <number> LUFS" (trimmed) and gives its number when it is a valid loudness. That
// line decides: an invalid value gives none even when an earlier summary had a valid one.
std::optional<double> parse_lufs_summary(std::string_view text);

}  // namespace dubdesk
