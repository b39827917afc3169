#pragma once
// Storing an edited copy of a take as a new take, of its own line or of another one.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

struct Studio;

// The largest WAV image an edit may produce (128 MiB).
inline constexpr std::size_t kMaxEditWavBytes = 134217728;

// check_edit_request (an empty list allowed exactly when `to` is given), the target line,
// apply_edits, the new take's metadata ("filmStart" = origin + the seconds cut at the head,
// to the microsecond) and its store; answers {"file", "seconds", "meta"}. Takes no claim.
Result<Json> render_edit_task(const Studio& studio, std::string_view id, std::string_view take,
                              std::span<const Edit> edits, double origin,
                              const std::optional<std::string>& to);

}  // namespace dubdesk
