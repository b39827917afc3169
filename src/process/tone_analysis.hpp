#pragma once
// The long-term spectrum of a take in the tone-matching bands, and the equaliser gains that
// turn one take's spectral shape into another's.
#include <array>
#include <filesystem>
#include <span>
#include <string>

#include "core/error.hpp"
#include "process/voice_chain.hpp"

namespace dubdesk {

struct ProcessContext;

using ToneBands = std::array<double, TONE_BANDS.size()>;

// Band levels in dB relative to their own mean; not valid when the take had too little
// speech to measure.
struct ToneAnalysis {
  bool valid = false;
  ToneBands levels{};
};

// The analysis of 48 kHz mono samples: 4096-sample Hann frames at a hop of 2048, the frames
// louder than 20 dB under the loudest 5 % (never under -70 dB), at least 12 of them.
ToneAnalysis tone_of_samples(std::span<const float> samples);

// takes/<take> of the project decoded to 48 kHz mono samples and analysed.
Result<ToneAnalysis> analyse_tone(const ProcessContext& context,
                                  const std::filesystem::path& project, const std::string& take);

// The gains (dB, one decimal, within -12..12) of the band filters that bring a take's
// spectrum the differences (reference minus take) closer, fitted on the filters' response.
ToneBands fit_tone_gains(const ToneBands& differences);

}  // namespace dubdesk
