#pragma once
// The speech-recognition runtime as its users see it: speech spans of a sound and the
// language spoken in it, from the models installed in the models folder. Kept behind this
// interface so that its users do not depend on how the recogniser is loaded or run.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "dsp/speech_span.hpp"

namespace dubdesk {

struct LanguageGuess {
  std::string code;   // such as "en" or "uk"
  float probability;  // 0 to 1
};

class TrackRecognizer {
 public:
  virtual ~TrackRecognizer() = default;
  // The speech in mono 16 kHz samples, in order ("auto.vad" when the detector fails).
  virtual Result<std::vector<SpeechSpan>> speech_spans(std::span<const float> samples) = 0;
  // The language of mono 16 kHz speech ("auto.language" when detection fails).
  virtual Result<LanguageGuess> detect_language(std::span<const float> speech) = 0;
};

// Loads the recogniser; called at most once per measurement, when the first track needs it.
using RecognizerLoader = std::function<Result<std::unique_ptr<TrackRecognizer>>()>;

// The loader for the models installed in the folder; none when they are not installed.
using RecognizerSource =
    std::function<std::optional<RecognizerLoader>(const std::filesystem::path& models)>;

}  // namespace dubdesk
