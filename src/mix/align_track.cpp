#include "mix/align_track.hpp"

#include <fmt/format.h>

#include <cmath>

namespace dubdesk {

std::string align_track_filter(const Probe& probe, std::size_t stream) {
  std::string filter = "asetpts=PTS-STARTPTS";
  std::optional<double> own;
  if (stream < probe.audio.size()) own = probe.audio[stream].start;
  const double offset = own.value_or(probe.start) - probe.video_start;
  if (std::fabs(offset) <= 0.0005) return filter;
  if (offset > 0) return filter + fmt::format(",adelay=delays={:.3f}:all=1", offset * 1000.0);
  // atrim keeps the timestamps of what it lets through, so the rest is timed from zero
  // again; otherwise the muxer would place it exactly as late as the part cut away.
  return filter + fmt::format(",atrim=start={:.6f},asetpts=PTS-STARTPTS", -offset);
}

}  // namespace dubdesk
