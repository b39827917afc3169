#pragma once
// Keeps a capture's packets on one continuous frame timeline: a packet continues the count
// unless the device flagged a loss before it, which opens a gap of its lateness by the
// capture times; one more than two seconds late ends the capture.
#include <cstdint>
#include <optional>

#include "audio/capture_rings.hpp"

namespace dubdesk {

struct Placement {
  std::uint64_t f0 = 0;  // the packet's first frame number
  bool gap = false;
};

class FrameTimeline {
 public:
  explicit FrameTimeline(std::uint32_t rate) : rate_(rate) {}

  // None: the packet came too late and the capture is lost.
  std::optional<Placement> place(const CapturePacket& packet);

 private:
  std::uint32_t rate_;
  std::uint64_t pos_ = 0;  // the frame the next contiguous packet takes
  double expected_ = 0;    // when the next packet is due, nanoseconds
  bool seen_ = false;
};

}  // namespace dubdesk
