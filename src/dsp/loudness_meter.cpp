/*
 * Measures the loudness and peak of interleaved audio as it arrives. add cuts the input at the
 * edges of blocks of a tenth of a second and sums the weighted squares of the filtered channels;
 * end_block puts each block's mean into a ring and forms the sliding windows from it. momentary
 * and short_term read the ring, while integrated and range apply a second, relative gate to the
 * windows collected so far. Filter memories and the partial block carry over, so the stream may be
 * split between any two frames.
 */
#include "dsp/loudness_meter.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dsp/levels.hpp"

namespace dubdesk {

namespace {

// In blocks of 100 ms: windows of 400 ms and of 3 s.
constexpr std::size_t kMomentaryBlocks = 4;
constexpr std::size_t kShortTermBlocks = 30;
constexpr std::size_t kPieceFrames = 1024;
constexpr double kAbsoluteGate = -70;   // LUFS
constexpr double kIntegratedGate = -10;  // LU under the mean of the windows over the absolute gate
constexpr double kRangeGate = -20;
constexpr double kSurroundWeight = 1.41;

// The offset makes up for the gain of the K-weighting near 1 kHz.
double loudness_of(double mean_square) { return -0.691 + power_db(mean_square); }

double mean_square_of_loudness(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10); }

// Needs at least one value; its callers check that first.
double mean_of(std::span<const double> values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Six channels are taken as 5.1 with the LFE at index 3, which does not count, and the surrounds
// at 4 and 5. Other layouts weigh all channels alike.
double channel_weight(unsigned channels, unsigned c) {
  if (channels != 6) return 1;
  if (c == 3) return 0;
  return c >= 4 ? kSurroundWeight : 1;
}

// The sum of the squares of the samples through both stages, which keep their memories.
double k_weighted_squares(std::span<const float> samples, Biquad& shelf, Biquad& high_pass) {
  Biquad first = shelf;
  Biquad second = high_pass;
  double sum = 0;
  for (const float sample : samples) {
    const double y = second.step(first.step(sample));
    sum += y * y;
  }
  // Stored back so that the next piece continues the filters where this one stopped.
  shelf = first;
  high_pass = second;
  return sum;
}

}  // namespace

// The block length is rounded to the nearest frame: 11025 Hz gives 1103.
LoudnessMeter::LoudnessMeter(unsigned channels, std::uint32_t rate)
    : channel_count_(channels),
      block_frames_((static_cast<std::size_t>(rate) + 5) / 10),
      ring_(kShortTermBlocks, 0.0) {
  const auto stages = k_weighting(rate);
  for (unsigned c = 0; c < channels; ++c) {
    channels_.push_back({Biquad(stages[0]), Biquad(stages[1]), {}, channel_weight(channels, c)});
  }
  scratch_.reserve(kPieceFrames);
}

// The channel count must not be 0. Samples after the last whole frame are ignored.
void LoudnessMeter::add(std::span<const float> interleaved) {
  const std::size_t frames = interleaved.size() / channel_count_;
  for (std::size_t at = 0; at < frames;) {
    // A piece never crosses a block edge, so the equality test below catches every full block. At
    // 48 kHz a block takes four pieces of 1024 and one of 704.
    const std::size_t piece =
        std::min({frames - at, block_frames_ - block_filled_, kPieceFrames});
    const float* first = interleaved.data() + at * channel_count_;
    for (unsigned c = 0; c < channel_count_; ++c) {
      scratch_.resize(piece);
      for (std::size_t f = 0; f < piece; ++f) {
        const float sample = first[f * channel_count_ + c];
        // A single NaN or infinity would stay in the filters' feedback and spoil everything after
        // it.
        scratch_[f] = std::isfinite(sample) ? sample : 0.0F;
      }
      Channel& channel = channels_[c];
      // A channel without weight skips the filters, but its peak still counts.
      if (channel.weight != 0) {
        block_sum_ += channel.weight * k_weighted_squares(scratch_, channel.shelf, channel.high_pass);
      }
      channel.peak.add(scratch_);
    }
    at += piece;
    block_filled_ += piece;
    if (block_filled_ == block_frames_) end_block();
  }
}

void LoudnessMeter::end_block() {
  // Overwrites the oldest block once 30 are held. The count goes up before the windows are formed,
  // so they include this block.
  ring_[blocks_ % kShortTermBlocks] = block_sum_ / static_cast<double>(block_frames_);
  ++blocks_;
  block_sum_ = 0;
  block_filled_ = 0;
  const double gate = mean_square_of_loudness(kAbsoluteGate);
  if (const auto m = window_mean_square(kMomentaryBlocks); m && *m > gate) {
    gating_windows_.push_back(*m);
  }
  if (const auto s = window_mean_square(kShortTermBlocks); s && *s > gate) {
    range_windows_.push_back(*s);
  }
}

std::optional<double> LoudnessMeter::window_mean_square(std::size_t blocks) const {
  if (blocks_ < blocks) return std::nullopt;
  double sum = 0;
  // Steps back from the newest block, so `blocks` may not exceed the ring's 30.
  for (std::size_t k = 1; k <= blocks; ++k) sum += ring_[(blocks_ - k) % kShortTermBlocks];
  return sum / static_cast<double>(blocks);
}

std::optional<double> LoudnessMeter::momentary() const {
  const auto window = window_mean_square(kMomentaryBlocks);
  return window ? std::optional(loudness_of(*window)) : std::nullopt;
}

std::optional<double> LoudnessMeter::short_term() const {
  const auto window = window_mean_square(kShortTermBlocks);
  return window ? std::optional(loudness_of(*window)) : std::nullopt;
}

std::optional<double> LoudnessMeter::integrated() const {
  if (gating_windows_.empty()) return std::nullopt;
  // Means are taken over power, not over dB. With half the windows at -20 LUFS and half at -40,
  // the mean is about -23 and the gate -33, so the result is -20.
  const double gate = mean_square_of_loudness(loudness_of(mean_of(gating_windows_)) + kIntegratedGate);
  double sum = 0;
  std::size_t kept = 0;
  for (const double window : gating_windows_) {
    if (window > gate) {
      sum += window;
      ++kept;
    }
  }
  if (kept == 0) return std::nullopt;
  return loudness_of(sum / static_cast<double>(kept));
}

double LoudnessMeter::range() const {
  if (range_windows_.size() < 2) return 0;
  const double gate = loudness_of(mean_of(range_windows_)) + kRangeGate;
  std::vector<double> kept;
  for (const double window : range_windows_) {
    if (const double lufs = loudness_of(window); lufs > gate) kept.push_back(lufs);
  }
  if (kept.size() < 2) return 0;
  std::sort(kept.begin(), kept.end());
  const auto percentile = [&](double p) {
    // Picks the nearest rank without interpolating: of 21 values, indexes 19 and 2.
    return kept[static_cast<std::size_t>(std::lround(p * static_cast<double>(kept.size() - 1)))];
  };
  return percentile(0.95) - percentile(0.10);
}

double LoudnessMeter::true_peak() const {
  double peak = 0;
  for (const Channel& channel : channels_) peak = std::max(peak, channel.peak.peak());
  return peak;
}

}  // namespace dubdesk
