#pragma once
// The true peak of one channel: the samples oversampled 4× through the 48-tap
// interpolation filter of loudness measurement (four phases of 12 taps), the largest
// magnitude of the samples and of their interpolated values.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace dubdesk {

class TruePeakScan {
 public:
  static constexpr std::size_t kTaps = 12;  // per phase

  // Takes the channel's next samples, finite numbers, in order, in pieces of any size.
  void add(std::span<const float> samples);

  // The largest magnitude so far (linear); 0 before any sample.
  double peak() const { return peak_; }
  // The peak starts again from 0 (a meter's next block); the samples the filter still
  // needs are kept, so the next block's interpolation runs on from this one.
  void restart_peak() { peak_ = 0; }

 private:
  // The last kTaps - 1 samples, oldest first, then the piece being scanned.
  std::vector<float> window_ = std::vector<float>(kTaps - 1, 0.0F);
  std::vector<float> phase_;  // one phase's values over the piece
  float peak_ = 0;
};

}  // namespace dubdesk
