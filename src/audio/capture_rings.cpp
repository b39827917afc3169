#include "audio/capture_rings.hpp"

namespace dubdesk {
namespace {

// A server that falls behind hands a second or two over at once when it catches up.
constexpr std::size_t kInputBufferSeconds = 4;

}  // namespace

CaptureRings::CaptureRings(std::uint32_t rate, std::uint16_t channels)
    : channels_(channels),
      capacity_(kInputBufferSeconds * rate * channels),
      samples_(capacity_) {}

void CaptureRings::push_packet(std::span<const float> samples, std::uint32_t frames,
                               double time_ns) {
  const bool xrun = flags_.xrun.exchange(0) != 0;
  const std::size_t n = std::size_t{frames} * channels_;
  if (packets_.write_available() == 0 || samples.size() < n || samples_.write_available() < n) {
    flags_.overflow.store(1);
    return;
  }
  // Samples first, then their descriptor: a descriptor never names samples not yet stored.
  samples_.push(samples.data(), n);
  const bool overflow = flags_.overflow.exchange(0) != 0;
  packets_.push(CapturePacket{time_ns, frames, xrun || overflow});
}

void CaptureRings::on_stream_error(StreamErrorKind kind) {
  switch (kind) {
    case StreamErrorKind::RealtimeDenied:
      return;
    case StreamErrorKind::Xrun:
      flags_.xrun.store(1);
      return;
    case StreamErrorKind::DeviceGone:
    case StreamErrorKind::Backend:
      flags_.failed.store(1);
      return;
  }
}

bool CaptureRings::pop_samples(std::span<float> out) {
  if (samples_.read_available() < out.size()) return false;
  return samples_.pop(out.data(), out.size()) == out.size();
}

}  // namespace dubdesk
