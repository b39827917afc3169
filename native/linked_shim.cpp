// The shim table over the linked recogniser library.
#include "infer/whisper_log.hpp"
#include "infer/whisper_shim.hpp"
#include "whisper.h"

namespace dubdesk {
namespace {

void route_log(ggml_log_level level, const char* text, void*) {
  whisper_log_line(static_cast<int>(level), text ? text : "");
}

WhisperShim make_linked_shim() {
  // The library writes its log to standard error until it is given a callback.
  whisper_log_set(route_log, nullptr);
  WhisperShim shim;
  shim.load_model = asr_load_model;
  shim.transcribe = asr_transcribe;
  shim.token_info = asr_token_info;
  shim.detect_language = asr_detect_language;
  shim.vad_segments = asr_vad_segments;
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
