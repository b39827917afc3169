#pragma once
// The checks a take's metadata passes before it enters a project, and the small checks
// that other documents share with it.
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The levels in dBFS a take's "peak" and "rms" may carry.
inline constexpr double kLowestTakeLevel = -400;
inline constexpr double kHighestTakeLevel = 20;

// Passes when the value is absent or lies within lo..hi; otherwise "request.invalid"
// "{name}: {value} outside {lo}..{hi}" (numbers in plain shortest form).
Status check_field_range(std::string_view name, std::optional<double> value, double lo, double hi);

// The name is a take file name whose line id is `line`, byte for byte.
bool is_take_of_line(std::string_view name, std::string_view line);

// The take name's parts, or "request.invalid" "{name}: not a take name".
Result<TakeName> require_take_name(std::optional<TakeName> parsed, std::string_view name);

// Checks the metadata of a take of the line `line` in a fixed order and gives the first
// failure: "request.invalid" with a detail naming the member, or "take.noteTooLong" with
// "max" for an overlong note.
Status validate_take_meta(const TakeMeta& meta, std::string_view line);

}  // namespace dubdesk
