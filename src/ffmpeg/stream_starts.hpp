#pragma once
// The streams' own start times, which this platform's tool leaves out of its input summary:
// its prober lists them, one "stream|key=value|…" line per stream.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/probe.hpp"

namespace dubdesk {

struct StreamStarts {
  std::optional<double> video;               // the first picture stream that is no cover art
  std::vector<std::optional<double>> audio;  // one entry per audio stream, in their order
  bool operator==(const StreamStarts&) const = default;
};

// The prober's arguments for the file (a name the tool may read).
Args stream_start_args(std::string_view file);

// Reads the prober's compact listing; a start that is "N/A", not finite or unreadable is
// none.
StreamStarts parse_stream_starts(std::string_view text);

// Gives the probe the starts it lacks: a picture start sets `video_start`, an audio start
// an audio stream's `start` that the summary did not give.
void add_stream_starts(Probe& probe, const StreamStarts& starts);

}  // namespace dubdesk
