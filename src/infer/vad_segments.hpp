#pragma once
// Where speech lies in a sound, by the voice-activity model.
#include <filesystem>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "dsp/speech_span.hpp"
#include "infer/whisper_shim.hpp"

namespace dubdesk {

// The speech spans (seconds from the first sample, in order) that the model at the path
// finds in 16 kHz mono samples, on one thread (its graphs are too small to share). The detector may report
// one span per tenth of a second of sound and 16 more. Failures: "auto.modelPath" for a path
// with a NUL; "auto.vad" when the model does not load, detection fails or it reports more
// spans than that, or for more samples than the detector counts.
Result<std::vector<SpeechSpan>> vad_segments(const WhisperShim& shim,
                                             const std::filesystem::path& model,
                                             std::span<const float> samples);

}  // namespace dubdesk
