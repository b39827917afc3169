#include "audio/frame_timeline.hpp"

#include <cmath>
#include <limits>

namespace dubdesk {
namespace {

constexpr double kLostAfterNs = 2'000'000'000.0;
constexpr double kNsPerSecond = 1'000'000'000.0;

// Rounded to whole frames; negative gives 0, beyond the counter's range its largest value.
std::uint64_t frames_in(double ns, std::uint32_t rate) {
  if (!(ns > 0)) return 0;
  const double frames = std::round(ns * rate / kNsPerSecond);
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  if (!(frames < kLimit)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(frames);
}

}  // namespace

std::optional<Placement> FrameTimeline::place(const CapturePacket& packet) {
  Placement placed;
  if (seen_) {
    const double delta = packet.time - expected_;
    if (delta > kLostAfterNs) return std::nullopt;
    // The device's frames are contiguous unless it says it lost some: its stamps, from a
    // fitted clock that steps by milliseconds, only size a hole it reports.
    if (!packet.discontinuity) {
      placed.f0 = pos_;
    } else {
      const std::uint64_t skip = frames_in(delta, rate_);
      placed.f0 = skip > std::numeric_limits<std::uint64_t>::max() - pos_
                      ? std::numeric_limits<std::uint64_t>::max()
                      : pos_ + skip;
      placed.gap = true;
    }
  }
  seen_ = true;
  pos_ = placed.f0 + packet.frames;
  // From this packet's own time, so small deviations never accumulate.
  expected_ = packet.time + packet.frames * kNsPerSecond / rate_;
  return placed;
}

}  // namespace dubdesk
