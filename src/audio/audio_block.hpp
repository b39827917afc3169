#pragma once
// The binary messages of a capture on its `blocks` channel. A block (kind 1) carries about
// 40 ms of every channel, planar, after a 36-byte little-endian header:
//   0 kind u32 · 4 epoch u32 · 8 rate u32 · 12 channels u16 · 14 gap u16 · 16 frames u32 ·
//   20 f0 f64 · 28 host f64 (ms) · 36 samples f32 (channel 0's frames, then channel 1's, …)
// The loss message (kind 2) is 8 bytes: kind u32 = 2, epoch u32. It ends its capture.
#include <cstdint>
#include <span>
#include <vector>

#include "core/host/channel.hpp"

namespace dubdesk {

inline constexpr std::uint32_t kBlockKind = 1;
inline constexpr std::uint32_t kLossKind = 2;
inline constexpr std::size_t kBlockHeaderSize = 36;

// The block under construction on the capture thread, one per capture.
struct AudioBlock {
  AudioBlock(std::uint32_t epoch, std::uint32_t rate, std::uint16_t channels);

  std::vector<float> samples;  // interleaved, as the device delivers them
  std::uint64_t f0 = 0;
  double host = 0;  // capture time of the first frame, milliseconds
  std::uint32_t epoch;
  std::uint32_t rate;
  std::uint16_t channels;
  bool gap = false;

  std::uint64_t frames() const { return samples.size() / channels; }
};

// Adds one accepted packet; sends the block first when the packet cannot continue it, and
// after, once the block holds 40 ms.
void add_packet(AudioBlock& block, Channel& channel, std::uint64_t f0, double time_ns, bool gap,
                std::span<const float> samples);

// Sends the block when it holds samples, then empties it.
void encode_audio_block(Channel& channel, AudioBlock& block);

void send_lost(Channel& channel, std::uint32_t epoch);

}  // namespace dubdesk
