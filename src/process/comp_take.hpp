#pragma once
// Storing a comp of a line's takes as a new take of that line, at 48 kHz.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

struct Studio;

// The largest WAV image a comp may produce (128 MiB).
inline constexpr std::size_t kMaxCompWavBytes = 134217728;

// The request checked (line, pieces in timeline order, metadata limits, every part's
// file), each take loaded once (converted to 48 kHz by the tool when needed), the pieces
// assembled and the comp stored; answers {"file", "seconds", "meta"}. Takes no claim.
Result<Json> render_comp_task(const Studio& studio, std::optional<double> origin,
                              std::string_view id, std::string_view line,
                              std::vector<Piece> recipe, std::vector<std::string> parts);

}  // namespace dubdesk
