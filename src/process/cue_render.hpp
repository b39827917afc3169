#pragma once
// One chosen take into one cue file: denoise and voice chain, the voice found and cut out
// with margins and fades, effects, space and level.
#include <filesystem>
#include <optional>
#include <span>

#include "core/error.hpp"
#include "process/voice_chain.hpp"

namespace dubdesk {

struct ProcessContext;

// Where the voice lies in 48 kHz samples, found on 10 ms blocks 25 dB under the loudest
// 5 % (never under -65 dB); onset = end = 0 when none is found.
struct VoiceLimits {
  double onset = 0;      // seconds
  double end = 0;        // seconds
  double threshold = 0;  // dB
};
VoiceLimits find_voice(std::span<const float> samples);

struct CueRender {
  double onset = 0;  // seconds into the render of the take at its tempo
  double head = 0;   // where the cue file starts
  double end = 0;    // where the voice ends
  double length = 0; // of the cue file, with the room's tail
  std::optional<double> lufs;
};

// "process.silentTake" ("take", "threshold") when no voice of 0.15 s is found.
Result<CueRender> render_cue(const ProcessContext& context, const std::filesystem::path& take,
                             const std::filesystem::path& out, double tempo,
                             std::span<const SampleRange> breaths,
                             std::span<const double> tone_gains);

}  // namespace dubdesk
