#pragma once
// The speech band of a 48 kHz signal (300 to 4000 Hz): a linear-phase band-pass filter of
// 1201 taps centred on its middle tap, so its output at a frame needs 600 frames on either
// side of it.
#include <array>
#include <cstddef>

namespace dubdesk {

inline constexpr std::size_t kSpeechBandTaps = 1201;
inline constexpr std::size_t kSpeechBandReach = 600;  // frames each side of the centre

// The difference of two ideal low-passes (4000 and 300 Hz) under a Blackman window, in
// double precision and stored as floats; built once on first use, then read without locks.
const std::array<float, kSpeechBandTaps>& speech_band_taps();

// Σ taps[t] × x[t] over the 1201 taps, taken always in the same order so that every build
// gives the same bits: eight partial sums of the first 1200 taps (sum k collects taps k,
// k + 8, k + 16 …), each from −0.0, added in order 0 to 7, then the last tap's product.
float speech_band_sum(const float* taps, const float* x);

}  // namespace dubdesk
