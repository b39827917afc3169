#pragma once
// Room-tone sources made into seamless loops at their target level, with the spans they
// fill: everything a render needs to lay the fill into its frames.
#include <vector>

#include "process/room_tone_source.hpp"
#include "process/room_tone_spans.hpp"

namespace dubdesk {

struct RoomToneFill {
  std::vector<std::vector<float>> loops;  // one per source, level-matched
  std::vector<FillSpan> spans;            // in ascending order of start
  unsigned channels = 1;
};

// Each source's usable samples looped with its last crossfade (up to 50 ms) blending into
// the samples before the loop's start, scaled to its target level (3 dB less per channel in
// stereo, so the two channels together carry the target).
RoomToneFill make_room_tone_loops(const std::vector<RoomToneSource>& sources,
                                  std::vector<FillSpan> spans, unsigned channels);

}  // namespace dubdesk
