#pragma once
// The hand-over between the device layer's event thread (the producer) and the capture
// thread (the consumer): a ring of samples, a ring of packet descriptors and three flags.
// The producer side never allocates, locks or waits.
#include <atomic>
#include <cstdint>
#include <span>

#include <boost/lockfree/spsc_queue.hpp>

#include "audio/device_layer.hpp"

namespace dubdesk {

struct CapturePacket {
  double time = 0;  // capture time of the first frame, nanoseconds on CLOCK_MONOTONIC
  std::uint32_t frames = 0;
  bool discontinuity = false;  // something was lost or reported broken before it
};

struct CaptureFlags {
  std::atomic<std::uint8_t> xrun{0};      // set on an underrun or overrun report
  std::atomic<std::uint8_t> overflow{0};  // set when a packet had to be dropped
  std::atomic<std::uint8_t> failed{0};    // set on every other stream error; never cleared
};

inline constexpr std::size_t kPacketRingSize = 1024;

class CaptureRings {
 public:
  // Four seconds of audio in the device's interleaved layout.
  CaptureRings(std::uint32_t rate, std::uint16_t channels);

  // Event thread: stores one packet, or drops it and marks the next one stored.
  void push_packet(std::span<const float> samples, std::uint32_t frames, double time_ns);
  // Event thread: an error of the stream.
  void on_stream_error(StreamErrorKind kind);

  // Capture thread.
  bool pop_packet(CapturePacket& packet) { return packets_.pop(packet); }
  std::size_t samples_available() const { return samples_.read_available(); }
  // Takes the next `out.size()` samples; false when fewer are stored.
  bool pop_samples(std::span<float> out);
  bool failed() const { return flags_.failed.load() != 0; }
  std::size_t sample_capacity() const { return capacity_; }

 private:
  std::uint16_t channels_;
  std::size_t capacity_;
  boost::lockfree::spsc_queue<float> samples_;
  boost::lockfree::spsc_queue<CapturePacket, boost::lockfree::capacity<kPacketRingSize>> packets_;
  CaptureFlags flags_;
};

}  // namespace dubdesk
