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

struct CueRender {
  double onset = 0;  // seconds into the render of the take at its tempo
  double head = 0;   // where the cue file starts
  double end = 0;    // where the voice ends
  double length = 0; // of the cue file, with the room's tail
  std::optional<double> lufs;
};

// "process.silentTake" ("take", "threshold": the speech threshold, dB) when no speech span
// of 0.15 s is found.
Result<CueRender> render_cue(const ProcessContext& context, const std::filesystem::path& take,
                             const std::filesystem::path& out, double tempo,
                             std::span<const SampleRange> breaths,
                             std::span<const double> tone_gains);

}  // namespace dubdesk
