#pragma once
// The track measurement's recogniser over whisper.cpp: speech spans from the voice-activity
// model, the language from the recognition model.
#include <filesystem>
#include <memory>
#include <span>

#include "core/error.hpp"
#include "infer/speech_recognizer.hpp"
#include "infer/whisper_model.hpp"

namespace dubdesk {

// The language spoken in 16 kHz mono speech and its probability, with the model's
// threads; "auto.language" when detection fails, "internal" for more samples than the
// recogniser counts.
Result<LanguageGuess> detect_language(const WhisperModel& model, std::span<const float> speech);

// Owns the model; the voice-activity model is opened for each sound.
std::unique_ptr<TrackRecognizer> whisper_track_recognizer(WhisperModel model,
                                                          std::filesystem::path vad_model);

}  // namespace dubdesk
