/*
 * Cuts incoming interleaved samples into blocks of about a tenth of a second, measures each
 * channel, and sends one message whenever a block fills. Pieces of any size may arrive, since the
 * fill count, sums and filter states stay in the object between calls. Sending clears the sums and
 * peaks but leaves the two biquads running, so the weighting carries on from one block into the
 * next.
 */
#include "audio/input_levels.hpp"

#include <algorithm>
#include <cmath>

#include "audio/message_bytes.hpp"

namespace dubdesk {

// The block length rounds to the nearest whole frame: 44100 Hz gives 4410, 11025 Hz gives 1103.
InputLevels::InputLevels(std::uint32_t epoch, std::uint32_t rate, std::uint16_t channels)
    : epoch_(epoch), rate_(rate), channels_(channels), block_frames_((rate + 5) / 10) {
  const auto stages = k_weighting(rate);
  for (std::uint16_t c = 0; c < channels; ++c) figures_.push_back({Biquad(stages[0]), Biquad(stages[1]), {}});
}

void InputLevels::add(Channel& channel, std::span<const float> interleaved) {
  const std::size_t frames = interleaved.size() / channels_;
  for (std::size_t at = 0; at < frames;) {
    // A piece stops at the block's end: with 4800-frame blocks and 4700 filled, 300 frames go in
    // as 100, then 200.
    const std::size_t piece = std::min<std::size_t>(frames - at, block_frames_ - filled_);
    scratch_.resize(piece);
    for (std::uint16_t c = 0; c < channels_; ++c) {
      Figures& figures = figures_[c];
      for (std::size_t f = 0; f < piece; ++f) {
        const float x = interleaved[(at + f) * channels_ + c];
        // A sample that is no number counts as silence, as the meter counts it.
        const float sample = std::isfinite(x) ? x : 0.0F;
        scratch_[f] = sample;
        const double y = figures.high_pass.step(figures.shelf.step(sample));
        figures.weighted += y * y;
        figures.squares += double{sample} * sample;
        figures.peak = std::max(figures.peak, std::abs(sample));
      }
      figures.true_peak.add(scratch_);
    }
    at += piece;
    filled_ += static_cast<std::uint32_t>(piece);
    if (filled_ == block_frames_) send(channel);
  }
}

// The order of the puts is the message's layout; for two channels it fills 20 + 2 · 24 = 68 bytes.
void InputLevels::send(Channel& channel) {
  std::vector<std::byte> message(kLevelsHeaderSize + kLevelsChannelSize * channels_);
  std::byte* at = message.data();
  at = put_le(at, kLevelsKind);
  at = put_le(at, epoch_);
  at = put_le(at, rate_);
  at = put_le(at, channels_);
  at = put_le(at, std::uint16_t{0});
  at = put_le(at, filled_);
  for (Figures& figures : figures_) {
    at = put_le(at, figures.weighted);
    at = put_le(at, figures.squares);
    at = put_le(at, figures.peak);
    at = put_le(at, static_cast<float>(figures.true_peak.peak()));
    figures.weighted = 0;
    figures.squares = 0;
    figures.peak = 0;
    figures.true_peak.restart_peak();
  }
  filled_ = 0;
  (void)channel.send(message);  // a page that is gone loses the levels, nothing more
}

}  // namespace dubdesk
