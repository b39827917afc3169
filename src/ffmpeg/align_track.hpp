#pragma once
// Lining an audio stream of a film up with its picture.
#include <cstddef>

#include "ffmpeg/filter_graph.hpp"
#include "ffmpeg/probe.hpp"

namespace dubdesk {

// The chain that times the audio stream from zero and shifts it by its own start (else
// the container's) less the picture's start: a delay ("adelay", milliseconds with three
// decimals) when later, a cut from its beginning ("atrim", seconds with six decimals) when
// earlier, nothing within half a millisecond.
FilterChain align_track_filter(const Probe& probe, std::size_t stream);

}  // namespace dubdesk
