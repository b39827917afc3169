#pragma once
// The one chain every processed render of a take goes through: the denoise render with the
// voice chain, the character effects, the room and the level. The cue render cuts the voice
// out between the effects and the room; the take's preview does not.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {

struct ProcessContext;

// Given the denoised take (48 kHz mono float WAV), the filters that cut the voice out of it
// after the effects; its failure ends the render.
using VoiceCut = std::function<Result<FilterChain>(const std::filesystem::path& denoised)>;

struct VoiceRender {
  double gain = 0;         // dB, the denoise render's normalising gain
  double room_tail = 0;    // seconds the room added at the end
  std::optional<double> lufs;  // the output's measured loudness, when it could be measured
};

// The take through the chain into `output` (24-bit, 48 kHz mono), its intermediate files in
// the context's work folder under names starting with `stem`.
Result<VoiceRender> render_voice(const ProcessContext& context, const std::filesystem::path& take,
                                 const std::string& voice_chain, const std::string& stem,
                                 const std::filesystem::path& output, const VoiceCut& cut = {});

}  // namespace dubdesk
