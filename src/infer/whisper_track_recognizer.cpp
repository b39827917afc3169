/*
 * Joins the two models behind the TrackRecognizer interface. The recognition model stays loaded
 * and serves language detection, while speech spans need only its shim and the path of the
 * voice-activity model, which is passed on with each call.
 */
#include "infer/whisper_track_recognizer.hpp"

#include <climits>
#include <utility>

#include "core/utf8.hpp"
#include "infer/inference_threads.hpp"
#include "infer/vad_segments.hpp"

namespace dubdesk {
namespace {

class WhisperTrackRecognizer : public TrackRecognizer {
 public:
  WhisperTrackRecognizer(WhisperModel model, std::filesystem::path vad_model)
      : model_(std::move(model)), vad_model_(std::move(vad_model)) {}

  Result<std::vector<SpeechSpan>> speech_spans(std::span<const float> samples) override {
    return vad_segments(model_.shim(), vad_model_, samples);
  }
  Result<LanguageGuess> detect_language(std::span<const float> speech) override {
    // The qualified name reaches the free function; a bare detect_language would find this member
    // first and not match its arguments.
    return dubdesk::detect_language(model_, speech);
  }

 private:
  WhisperModel model_;
  std::filesystem::path vad_model_;
};

}  // namespace

Result<LanguageGuess> detect_language(const WhisperModel& model, std::span<const float> speech) {
  // The shim takes the count as an int, so a larger size must be refused before the cast.
  if (speech.size() > static_cast<std::size_t>(INT_MAX)) {
    return Unexpected(error_internal("more samples than the recogniser counts"));
  }
  const WhisperShim& shim = model.shim();
  float probability = 0;
  const int id = shim.detect_language(model.context(), speech.data(),
                                      static_cast<int>(speech.size()), model.threads(),
                                      &probability);
  // A negative id is never looked up; it and an id without a name both end as a null code and the
  // same error.
  const char* code = id >= 0 ? shim.lang_str(id) : nullptr;
  if (code == nullptr) return Unexpected(error_new(ErrorCode::AutoLanguage));
  return LanguageGuess{utf8_lossy(code), probability};
}

std::unique_ptr<TrackRecognizer> whisper_track_recognizer(WhisperModel model,
                                                          std::filesystem::path vad_model) {
  return std::make_unique<WhisperTrackRecognizer>(std::move(model), std::move(vad_model));
}

}  // namespace dubdesk
