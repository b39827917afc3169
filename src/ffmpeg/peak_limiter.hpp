#pragma once
// The true-peak limiter every level render ends with.
#include <string_view>

#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {

// A limiter at `limit` (linear, as number text) run at four times 48 kHz, so that the
// peaks between the samples are held too, then back to 48 kHz; the output level is not
// made up and the look-ahead delay is compensated.
FilterChain peak_limiter(std::string_view limit);

}  // namespace dubdesk
