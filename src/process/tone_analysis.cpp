/*
 * Measures a take's spectral shape and fits equaliser gains to the difference between two shapes.
 * tone_of_samples picks the loud blocks, sums their FFT power and reduces it to band levels;
 * fit_tone_gains works on the differences a caller forms from two such results. Both the bin width
 * and the filter formula assume 48 kHz.
 */
#include "process/tone_analysis.hpp"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/levels.hpp"
#include "process/process_context.hpp"
#include "render/render_plan.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kToneFrame = 4096;
constexpr std::size_t kToneHop = 2048;
constexpr double kBinHz = 48000.0 / kToneFrame;

struct FftConfigFree {
  void operator()(kiss_fftr_cfg config) const { kiss_fftr_free(config); }
};

// The power |X_b|² of bins 0..2047 of the Hann-windowed frames, summed.
std::vector<double> summed_power(std::span<const float> samples,
                                 const std::vector<std::size_t>& frames) {
  std::unique_ptr<kiss_fftr_state, FftConfigFree> config(
      kiss_fftr_alloc(kToneFrame, 0, nullptr, nullptr));
  std::vector<float> window(kToneFrame);
  for (std::size_t k = 0; k < kToneFrame; ++k) {
    window[k] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / kToneFrame));
  }
  std::vector<float> input(kToneFrame);
  std::vector<kiss_fft_cpx> output(kToneFrame / 2 + 1);
  std::vector<double> power(kToneFrame / 2, 0.0);
  for (const std::size_t frame : frames) {
    const std::size_t start = frame * kToneHop;
    for (std::size_t k = 0; k < kToneFrame; ++k) input[k] = samples[start + k] * window[k];
    kiss_fftr(config.get(), input.data(), output.data());
    for (std::size_t b = 0; b < power.size(); ++b) {
      const double re = output[b].r;
      const double im = output[b].i;
      power[b] += re * re + im * im;
    }
  }
  return power;
}

// 10·log10 |H|² of the half-octave peaking filter at `centre` with `gain` dB, at `hz`.
double peaking_response_db(double centre, double gain, double hz) {
  const double a = std::pow(10.0, gain / 40);
  const double w0 = 2 * std::numbers::pi * centre / 48000;
  // The constant is ln 2 / 4, that is half of ln 2 times the width of 0.5 octave. At hz equal to
  // centre the result is gain itself.
  const double alpha = std::sin(w0) * std::sinh(0.17328679513998632 * w0 / std::sin(w0));
  const double b0 = 1 + alpha * a, b1 = -2 * std::cos(w0), b2 = 1 - alpha * a;
  const double a0 = 1 + alpha / a, a1 = -2 * std::cos(w0), a2 = 1 - alpha / a;
  const double w = 2 * std::numbers::pi * hz / 48000;
  const auto squared = [&](double c0, double c1, double c2) {
    const double re = c0 + c1 * std::cos(w) + c2 * std::cos(2 * w);
    const double im = c1 * std::sin(w) + c2 * std::sin(2 * w);
    return re * re + im * im;
  };
  return 10 * std::log10(squared(b0, b1, b2) / squared(a0, a1, a2));
}

}  // namespace

ToneAnalysis tone_of_samples(std::span<const float> samples) {
  // Same frame and hop as in summed_power, so a block's index also picks its FFT frame.
  const std::vector<double> levels = block_levels_db(samples, kToneFrame, kToneHop);
  const std::size_t count = levels.size();
  if (count == 0) return {};
  std::vector<double> loudest = levels;
  std::sort(loudest.begin(), loudest.end(), std::greater<>());
  // Passes over the loudest twentieth: with 100 blocks the sixth loudest counts, and at -30 dB it
  // sets the threshold to -50.
  const double threshold = std::max(loudest[count / 20] - 20, -70.0);
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < count; ++i) {
    if (levels[i] > threshold) active.push_back(i);
  }
  if (active.size() < 12) return {};

  const std::vector<double> power = summed_power(samples, active);
  ToneAnalysis analysis{true, {}};
  double mean = 0;
  for (std::size_t j = 0; j < TONE_BANDS.size(); ++j) {
    // The factors are 2^(-1/4) and 2^(1/4), half an octave in all. A band at 1000 Hz would take
    // bins 72 to 101; a centre above about 20180 Hz would run past the end of power.
    const auto lo = static_cast<std::size_t>(std::ceil(TONE_BANDS[j] * 0.8408964152537145 / kBinHz));
    const auto hi = static_cast<std::size_t>(std::floor(TONE_BANDS[j] * 1.189207115002721 / kBinHz));
    double sum = 0;
    for (std::size_t b = lo; b <= hi; ++b) sum += power[b];
    analysis.levels[j] = power_db(sum / static_cast<double>(hi - lo + 1));
    mean += analysis.levels[j];
  }
  mean /= TONE_BANDS.size();
  // Takes out loudness and the number of frames, which shift the bands equally, and leaves the
  // shape.
  for (double& level : analysis.levels) level -= mean;
  return analysis;
}

Result<ToneAnalysis> analyse_tone(const ProcessContext& context,
                                  const std::filesystem::path& project, const std::string& take) {
  const auto samples =
      render_to_samples({{{project / "takes" / take}}}, 48000, 1, context.runner());
  if (!samples) return Unexpected(samples.error());
  return tone_of_samples(*samples);
}

ToneBands fit_tone_gains(const ToneBands& differences) {
  constexpr std::size_t n = TONE_BANDS.size();
  ToneBands target{};
  for (std::size_t j = 0; j < n; ++j) {
    const double below = differences[j == 0 ? 0 : j - 1];
    const double above = differences[j + 1 == n ? n - 1 : j + 1];
    // Smooths over the neighbours, an end band standing in for its missing one: 8 between two
    // zeros gives 4, and 8 in the first band before a 0 gives 6.
    target[j] = std::clamp((2 * differences[j] + below + above) * 0.25, -6.0, 6.0);
  }
  ToneBands gains = target;
  for (int round = 0; round < 40; ++round) {
    ToneBands error{};
    // The filters overlap, so a band's response is summed over all of them. The errors are
    // complete before the gains move, and the factor 0.7 damps each step.
    for (std::size_t j = 0; j < n; ++j) {
      double response = 0;
      for (std::size_t k = 0; k < n; ++k) {
        response += peaking_response_db(TONE_BANDS[k], gains[k], TONE_BANDS[j]);
      }
      error[j] = target[j] - response;
    }
    for (std::size_t j = 0; j < n; ++j) gains[j] = std::clamp(gains[j] + 0.7 * error[j], -12.0, 12.0);
  }
  // Adding 0.0 turns the negative zero that rounding -0.04 gives into plain 0.
  for (double& gain : gains) gain = std::round(gain * 10) / 10 + 0.0;
  return gains;
}

}  // namespace dubdesk
