#include "dsp/true_peak.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace dubdesk {

namespace {

// The phases of the filter, tap k meeting the sample k steps before the newest. The filter
// is symmetric: the last two phases are the first two reversed.
constexpr std::array<std::array<float, TruePeakScan::kTaps>, 4> kPhases = [] {
  constexpr std::array<float, TruePeakScan::kTaps> first = {
      0.001708984375F,  0.010986328125F, -0.0196533203125F, 0.033203125F,
      -0.0594482421875F, 0.1373291015625F, 0.97216796875F,   -0.102294921875F,
      0.047607421875F,  -0.026611328125F, 0.014892578125F,  -0.00830078125F};
  constexpr std::array<float, TruePeakScan::kTaps> second = {
      -0.0291748046875F, 0.029296875F,     -0.0517578125F,   0.089111328125F,
      -0.16650390625F,   0.465087890625F,  0.77978515625F,   -0.2003173828125F,
      0.1015625F,        -0.0582275390625F, 0.0330810546875F, -0.0189208984375F};
  std::array<std::array<float, TruePeakScan::kTaps>, 4> phases{first, second, second, first};
  std::reverse(phases[2].begin(), phases[2].end());
  std::reverse(phases[3].begin(), phases[3].end());
  return phases;
}();

// The largest magnitude of finite values. The bits of a finite float without its sign
// order as their magnitudes do; a maximum of integers vectorises where one of floats,
// with its rules for NaN, does not.
float largest_magnitude(std::span<const float> values, float peak) {
  std::uint32_t largest = std::bit_cast<std::uint32_t>(peak);
  for (const float value : values) {
    largest = std::max(largest, std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU);
  }
  return std::bit_cast<float>(largest);
}

}  // namespace

void TruePeakScan::add(std::span<const float> samples) {
  constexpr std::size_t kHistory = kTaps - 1;
  const std::size_t n = samples.size();
  if (n == 0) return;
  window_.resize(kHistory + n);
  std::copy(samples.begin(), samples.end(), window_.begin() + kHistory);
  phase_.resize(n);
  float peak = largest_magnitude(samples, peak_);
  const float* newest = window_.data() + kHistory;
  for (const auto& taps : kPhases) {
    std::fill(phase_.begin(), phase_.end(), 0.0F);
    for (std::size_t k = 0; k < kTaps; ++k) {
      const float tap = taps[k];
      const float* x = newest - k;
      for (std::size_t i = 0; i < n; ++i) phase_[i] += tap * x[i];
    }
    peak = largest_magnitude(phase_, peak);
  }
  peak_ = peak;
  std::copy(window_.end() - kHistory, window_.end(), window_.begin());
  window_.resize(kHistory);
}

}  // namespace dubdesk
