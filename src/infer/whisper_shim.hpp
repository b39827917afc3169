#pragma once
// The recogniser as the studio's code calls it: the five calls of the C shim (native/) and
// the few calls of the library that read a recognition's results, as one table. The
// program links the real table (linked_whisper_shim, in builds with the speech libraries);
// tests hand in tables of their own.
#include "asr_shim.h"

namespace dubdesk {

struct WhisperShim {
  decltype(&asr_load_model) load_model = nullptr;
  decltype(&asr_transcribe) transcribe = nullptr;
  decltype(&asr_token_info) token_info = nullptr;
  decltype(&asr_detect_language) detect_language = nullptr;
  decltype(&asr_vad_segments) vad_segments = nullptr;

  void (*free)(whisper_context* ctx) = nullptr;
  int (*token_eot)(whisper_context* ctx) = nullptr;
  int (*n_segments)(whisper_context* ctx) = nullptr;
  int (*n_tokens)(whisper_context* ctx, int segment) = nullptr;
  const char* (*token_text)(whisper_context* ctx, int segment, int token) = nullptr;
  int (*lang_id)(whisper_context* ctx) = nullptr;  // the last recognition's; negative: none
  const char* (*lang_str)(int id) = nullptr;
  int (*language_id)(const char* code) = nullptr;  // a code's id; negative: not a language
};

// The shim over the linked library. Its first use routes the library's log into the
// diagnostics log (whisper_log.hpp). Defined only in builds with the speech libraries.
const WhisperShim& linked_whisper_shim();

}  // namespace dubdesk
