#pragma once
// The recogniser of the film track measurement over the models folder: the first present of
// the turbo and large recognition models, used only with the voice-activity model beside it.
#include <string_view>

#include "auto/auto_state.hpp"
#include "infer/speech_recognizer.hpp"

namespace dubdesk {

inline constexpr std::string_view kTurboModelFile = "ggml-large-v3-turbo-q8_0.bin";
inline constexpr std::string_view kLargeModelFile = "ggml-large-v3-q5_0.bin";
inline constexpr std::string_view kVadModelFile = "ggml-silero-v6.2.0.bin";

// Presence is the catalogue's (model_present): a file its catalogue does not list is not
// present. No loader without the recogniser in this build or without such a pair; the
// loader's failures are load_whisper_model's.
RecognizerSource track_recognizers(const Auto& automation);

}  // namespace dubdesk
