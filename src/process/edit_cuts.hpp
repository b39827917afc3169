#pragma once
// Removing the cut stretches of an edited take: overlapping and touching cuts merge, and
// each join of two kept stretches crossfades (equal power) over up to one ramp length read
// from the removed audio on both sides, so the result is as long as what is kept.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace dubdesk {

using SampleRange = std::pair<std::size_t, std::size_t>;  // [first, end)

// The stretches of [0, n) that no cut covers, in order.
std::vector<SampleRange> kept_ranges(std::vector<SampleRange> cuts, std::size_t n);

// How many samples of removed audio a join reads on each side: at most `ramp`, the gap
// between the two stretches and half of either stretch.
std::size_t join_overlap(SampleRange before, SampleRange after, std::size_t ramp);

// The kept stretches of x joined; empty when nothing is kept.
std::vector<float> join_kept_ranges(std::span<const float> x,
                                    const std::vector<SampleRange>& kept, std::size_t ramp);

}  // namespace dubdesk
