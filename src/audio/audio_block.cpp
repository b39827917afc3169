/*
 * Gathers a capture's packets into blocks and writes each block as one binary message. add_packet
 * flushes at a break in the frame timeline and again once enough is held. encode_audio_block
 * empties the block, which lets the next packet set a new first frame, host time and gap flag.
 */
#include "audio/audio_block.hpp"

#include "audio/message_bytes.hpp"

namespace dubdesk {

AudioBlock::AudioBlock(std::uint32_t epoch_, std::uint32_t rate_, std::uint16_t channels_)
    : epoch(epoch_), rate(rate_), channels(channels_) {
  // Room for 80 ms, so a block just short of 40 ms can take a packet of that length without
  // allocating. At 48000 Hz and 2 channels this is 2 * 1920 * 2 = 7680 floats.
  samples.reserve(std::size_t{2} * (rate / 25) * channels);
}

void add_packet(AudioBlock& block, Channel& channel, std::uint64_t f0, double time_ns, bool gap,
                std::span<const float> samples) {
  // With f0 at 1000 and 480 frames held, only a packet at 1480 without a gap continues the block.
  if (gap || block.f0 + block.frames() != f0) encode_audio_block(channel, block);
  if (block.samples.empty()) {
    block.f0 = f0;
    block.host = time_ns / 1'000'000.0;
    block.gap = gap;
  }
  block.samples.insert(block.samples.end(), samples.begin(), samples.end());
  if (block.samples.size() >= std::size_t{block.rate / 25} * block.channels) {
    encode_audio_block(channel, block);
  }
}

void encode_audio_block(Channel& channel, AudioBlock& block) {
  if (block.samples.empty()) return;
  const auto frames = static_cast<std::uint32_t>(block.frames());
  std::vector<std::byte> message(kBlockHeaderSize + 4 * std::size_t{frames} * block.channels);
  std::byte* at = message.data();
  at = put_le(at, kBlockKind);
  at = put_le(at, block.epoch);
  at = put_le(at, block.rate);
  at = put_le(at, block.channels);
  at = put_le(at, static_cast<std::uint16_t>(block.gap ? 1 : 0));
  at = put_le(at, frames);
  // A double holds whole frame numbers exactly up to 2^53.
  at = put_le(at, static_cast<double>(block.f0));
  at = put_le(at, block.host);
  for (std::uint16_t c = 0; c < block.channels; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      at = put_le(at, block.samples[std::size_t{i} * block.channels + c]);
    }
  }
  (void)channel.send(message);  // a page that is gone loses the block, nothing more
  block.samples.clear();
}

void send_lost(Channel& channel, std::uint32_t epoch) {
  std::byte message[8];
  put_le(put_le(message, kLossKind), epoch);
  (void)channel.send(message);
}

}  // namespace dubdesk
