#pragma once
// Laying comp pieces onto one timeline at 48 kHz: each piece reaches into its take by half
// its fade on either side of the join, and the crossfade curve moves from equal gain for
// alike signals to equal power for unrelated ones.
#include <span>
#include <vector>

#include "takes/take_records.hpp"

namespace dubdesk {

// x_i in seconds: the half-overlap of each piece with the one before (0 for the first),
// at most half its fade and no more than either take has beyond the join.
std::vector<double> comp_overlaps(std::span<const Piece> pieces,
                                  std::span<const double> take_seconds);

// The comp's samples; takes[i] holds the 48 kHz samples of piece i's take.
std::vector<float> assemble_comp(std::span<const Piece> pieces,
                                 std::span<const std::span<const float>> takes,
                                 std::span<const double> overlaps);

}  // namespace dubdesk
