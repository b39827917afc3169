#pragma once
// Gain lanes cut to a clip and added together, read as envelope_value_at reads them.
#include <cstdint>
#include <vector>

#include "dsp/envelope.hpp"
#include "mix/mix_document.hpp"

namespace dubdesk {

// The knots as the envelope readers take them.
std::vector<EnvelopeKnot> envelope_lane(const std::vector<Knot>& knots);

// The lane re-based to the window [w, w + n): its value at w at 0, the knots strictly
// inside moved by -w, its value at w + n - 1 at n - 1; empty for an empty lane or n <= 0.
std::vector<Knot> envelope_window(const std::vector<Knot>& knots, std::int64_t w,
                                  std::int64_t n);

// The sum of two lanes: one of them when the other is empty, else a knot at every distinct
// position of either.
std::vector<Knot> add_envelopes(const std::vector<Knot>& a, const std::vector<Knot>& b);

}  // namespace dubdesk
