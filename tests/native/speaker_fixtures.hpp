#pragma once
// The speaker tests' tiny ONNX graphs (tests/fixtures/speaker_models.py) and their film: two
// "voices" that are sine bands, a low and a high one, taking turns with pauses between.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "tiny_models.hpp"

namespace dubdesk::testing {

inline constexpr double kLowBandHz = 300;
inline constexpr double kHighBandHz = 4000;

// "segmentation" or "embedding".
inline std::filesystem::path make_speaker_model(const std::filesystem::path& file, const std::string& kind) {
  run_generator("speaker_models.py", quoted(file.string()) + " --kind " + kind);
  return file;
}

struct Turn {
  double start = 0;  // seconds
  double end = 0;
  bool high = false;  // the high band, else the low one
};

// Four turns of 1.5 s, low and high by turns, each followed by 0.5 s of silence.
inline std::vector<Turn> alternating_turns() {
  return {{0, 1.5, false}, {2, 3.5, true}, {4, 5.5, false}, {6, 7.5, true}};
}

// 16 kHz samples of the turns at amplitude 0.5, silence elsewhere, `seconds` long.
inline std::vector<float> band_film(const std::vector<Turn>& turns, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.0f);
  for (const Turn& turn : turns) {
    const double hz = turn.high ? kHighBandHz : kLowBandHz;
    for (auto i = static_cast<std::size_t>(turn.start * 16000); i < static_cast<std::size_t>(turn.end * 16000); ++i) {
      samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000));
    }
  }
  return samples;
}

}  // namespace dubdesk::testing
