#include "ffmpeg/align_track.hpp"

#include <cmath>
#include <optional>

#include "ffmpeg/filter_number.hpp"

namespace dubdesk {

FilterChain align_track_filter(const Probe& probe, std::size_t stream) {
  const Filter from_zero = Filter("asetpts").arg("PTS-STARTPTS");
  FilterChain chain(from_zero);
  std::optional<double> own;
  if (stream < probe.audio.size()) own = probe.audio[stream].start;
  const double offset = own.value_or(probe.start) - probe.video_start;
  if (std::fabs(offset) <= 0.0005) return chain;
  if (offset > 0) {
    return chain.then(Filter("adelay").set("delays", fixed_number(offset * 1000.0, 3)).set("all", "1"));
  }
  // atrim keeps the timestamps of what it lets through, so the rest is timed from zero
  // again; otherwise the muxer would place it exactly as late as the part cut away.
  return chain.then(Filter("atrim").set("start", fixed_number(-offset, 6))).then(from_zero);
}

}  // namespace dubdesk
