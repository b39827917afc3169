/*
 * Packs the reports of an open output into little-endian messages and sends them on its channel.
 * Each function sizes its buffer first, then passes a write position from one put_le to the next,
 * so the order of the calls is the byte layout and each argument's type sets its field's width.
 * The functions share no state.
 */
#include "audio/output_messages.hpp"

#include <cstring>
#include <vector>

#include "audio/message_bytes.hpp"

namespace dubdesk {

void send_output_clock(Channel& channel, const OutputClock& clock) {
  std::byte message[kOutputClockSize];
  std::byte* at = put_le(message, kOutputClockKind);
  at = put_le(at, clock.epoch);
  at = put_le(at, clock.token);
  at = put_le(at, clock.underflows);
  at = put_le(at, clock.frame);
  at = put_le(at, clock.host_ms);
  put_le(at, clock.film);
  (void)channel.send(message);  // a page that is gone misses it, nothing more
}

void send_output_tap(Channel& channel, std::uint32_t epoch, std::uint32_t rate, std::uint64_t f0,
                     std::span<const float> stereo) {
  const auto frames = static_cast<std::uint32_t>(stereo.size() / 2);
  // A frame takes 8 bytes, two 32-bit floats: 480 frames make 24 + 3840 = 3864 bytes.
  std::vector<std::byte> message(kOutputTapHeaderSize + 8 * std::size_t{frames});
  std::byte* at = put_le(message.data(), kOutputTapKind);
  at = put_le(at, epoch);
  at = put_le(at, rate);
  at = put_le(at, frames);
  at = put_le(at, static_cast<double>(f0));
  // Splits the interleaved pairs by channel: L0 R0 L1 R1 goes out as L0 L1 R0 R1.
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) at = put_le(at, stereo[2 * i + c]);
  }
  (void)channel.send(message);
}

void send_output_ended(Channel& channel, std::uint32_t epoch, std::uint32_t token) {
  std::byte message[12];
  put_le(put_le(put_le(message, kOutputEndedKind), epoch), token);
  (void)channel.send(message);
}

void send_output_levels(Channel& channel, std::uint32_t epoch, std::uint64_t f0,
                        const GroupPeaks& peaks) {
  std::size_t size = 24;
  // Must match what the loop below writes: a five-byte name adds 2 + 5 + 4 = 11 bytes.
  for (const auto& [name, peak] : peaks) size += 2 + name.size() + 4;
  std::vector<std::byte> message(size);
  std::byte* at = put_le(message.data(), kOutputLevelsKind);
  at = put_le(at, epoch);
  at = put_le(at, static_cast<std::uint32_t>(peaks.size()));
  // Fills bytes 12 to 15, so that the 64-bit f0 starts at 16, a multiple of its size.
  at = put_le(at, std::uint32_t{0});
  at = put_le(at, static_cast<double>(f0));
  for (const auto& [name, peak] : peaks) {
    at = put_le(at, static_cast<std::uint16_t>(name.size()));
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    at = put_le(at, peak);
  }
  (void)channel.send(message);
}

}  // namespace dubdesk
