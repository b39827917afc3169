#pragma once
// The bed's gain curve under the voice: 0 dB away from it, down to -depth through each
// voice span, with straight ramps in dB before (attack) and after (hold, then release).
#include <cstdint>
#include <vector>

#include "mix/mix_document.hpp"

namespace dubdesk {

// Knots strictly rising in position, every gain within [-depth, 0]; none for no spans.
// Spans may come in any order, overlap or repeat. Times are samples at 48 kHz; positions
// are held within the signed 64-bit range. Where the rise after one span would cross the
// fall before the next, the curve turns at their meeting point instead of reaching 0 dB.
std::vector<Knot> duck_envelope(std::vector<Span> spans, double depth, std::int64_t attack,
                                std::int64_t hold, std::int64_t release);

}  // namespace dubdesk
