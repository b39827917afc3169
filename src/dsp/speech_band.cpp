/*
 * Makes the band-pass table on the first request and weighs 1201 neighbouring samples with it, so
 * that each call gives the filtered value at x[600].
 */
#include "dsp/speech_band.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

namespace dubdesk {

namespace {

// Eight floats as one value: GCC and clang both lower this to SIMD lanes, and lane k of
// the sum is exactly partial sum k.
typedef float Lanes __attribute__((vector_size(32)));

std::array<float, kSpeechBandTaps> build_taps() {
  std::array<float, kSpeechBandTaps> taps{};
  for (std::size_t n = 0; n < kSpeechBandTaps; ++n) {
    const double g = static_cast<double>(n) - static_cast<double>(kSpeechBandReach);
    // The quotient is 0/0 at the centre tap, so its limit stands there: 2 × (4000 − 300) / 48000 =
    // 0.1541666…
    const double h = g == 0 ? 0.15416666666666665
                            : (std::sin(g * 0.5235987755982988) + std::sin(-g * 0.039269908169872414)) /
                                  (g * std::numbers::pi);
    const double a = static_cast<double>(n) * 2 * std::numbers::pi / 1200;
    // a runs from 0 to 2π, so the window is 0 at both end taps and 1 at tap 600.
    const double window = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
    taps[n] = static_cast<float>(window * h);
  }
  return taps;
}

}  // namespace

const std::array<float, kSpeechBandTaps>& speech_band_taps() {
  static const std::array<float, kSpeechBandTaps> taps = build_taps();
  return taps;
}

float speech_band_sum(const float* taps, const float* x) {
  Lanes sums = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
  // t stops at 1192, which leaves tap 1200 for the last line.
  for (std::size_t t = 0; t + 8 <= kSpeechBandTaps - 1; t += 8) {
    Lanes a;
    Lanes b;
    // memcpy, because neither pointer has to be aligned to 32 bytes.
    std::memcpy(&a, taps + t, sizeof a);
    std::memcpy(&b, x + t, sizeof b);
    sums += a * b;
  }
  float total = -0.0f;
  for (int k = 0; k < 8; ++k) total += sums[k];
  return total + taps[kSpeechBandTaps - 1] * x[kSpeechBandTaps - 1];
}

}  // namespace dubdesk
