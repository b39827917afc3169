// The shim table over the linked recogniser library. A model file reaches the library only
// after its header's sizes are checked (infer/model_file_check.hpp).
#include <string>

#include "infer/model_file_check.hpp"
#include "infer/whisper_log.hpp"
#include "infer/whisper_shim.hpp"
#include "whisper.h"

namespace dubdesk {
namespace {

void route_log(ggml_log_level level, const char* text, void*) {
  whisper_log_line(static_cast<int>(level), text ? text : "");
}

// Whether the file passes the check; the fault goes to the log as the library's own would.
bool sound(const char* path, std::optional<std::string> (*check)(const std::filesystem::path&)) {
  const auto fault = check(path);
  if (fault) whisper_log_line(3, std::string("refused the model file ") + path + ": " + *fault + "\n");
  return !fault;
}

whisper_context* load_checked(const char* path) {
  return sound(path, &recognizer_file_fault) ? asr_load_model(path) : nullptr;
}

int vad_segments_checked(const char* model_path, const float* samples, int count, int threads, float* spans,
                         int capacity) {
  if (!sound(model_path, &detector_file_fault)) return -1;
  return asr_vad_segments(model_path, samples, count, threads, spans, capacity);
}

WhisperShim make_linked_shim() {
  // The library writes its log to standard error until it is given a callback.
  whisper_log_set(route_log, nullptr);
  WhisperShim shim;
  shim.load_model = load_checked;
  shim.transcribe = asr_transcribe;
  shim.token_info = asr_token_info;
  shim.detect_language = asr_detect_language;
  shim.vad_segments = vad_segments_checked;
  shim.free = whisper_free;
  shim.token_eot = whisper_token_eot;
  shim.n_segments = whisper_full_n_segments;
  shim.n_tokens = whisper_full_n_tokens;
  shim.token_text = whisper_full_get_token_text;
  shim.lang_id = whisper_full_lang_id;
  shim.lang_str = whisper_lang_str;
  shim.language_id = whisper_lang_id;
  return shim;
}

}  // namespace

const WhisperShim& linked_whisper_shim() {
  static const WhisperShim shim = make_linked_shim();
  return shim;
}

}  // namespace dubdesk
