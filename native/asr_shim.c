/*
 * Wraps the whisper library in plain calls that set its parameters and copy its results out
 * through pointers. A loaded context carries the state: a transcription leaves its segments and
 * tokens there, and token details are read from it afterwards, so the order matters. Language
 * detection works on the same kind of context, while speech detection opens and frees a model of
 * its own on each call.
 */
#include "asr_shim.h"

#include <stdlib.h>

#include "whisper.h"

struct whisper_context* asr_load_model(const char* path) {
  return whisper_init_from_file_with_params(path, whisper_context_default_params());
}

int asr_transcribe(struct whisper_context* ctx, const float* samples, int count,
                   const char* language, int threads, asr_abort_callback abort_callback,
                   void* abort_data) {
  struct whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = threads;
  params.no_context = true;
  /* Without this the library does not compute the token times that asr_token_info hands out. */
  params.token_timestamps = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.language = language;
  params.suppress_blank = true;
  /* Returning true from the callback stops the computation, and whisper_full then gives a nonzero
     result. */
  params.abort_callback = abort_callback;
  params.abort_callback_user_data = abort_data;
  return whisper_full(ctx, params, samples, count);
}

void asr_token_info(struct whisper_context* ctx, int segment, int token, int* id, float* p,
                    int64_t* t0, int64_t* t1) {
  /* The indices are not checked here; both must lie within the counts of the last transcription. */
  const whisper_token_data data = whisper_full_get_token_data(ctx, segment, token);
  *id = data.id;
  *p = data.p;
  *t0 = data.t0;
  *t1 = data.t1;
}

int asr_detect_language(struct whisper_context* ctx, const float* samples, int count,
                        int threads, float* probability) {
  /* Detection reads the spectrogram this stores in the context, so it must come first. */
  if (whisper_pcm_to_mel(ctx, samples, count, threads) != 0) return -1;
  /* The highest id is itself valid, hence one more entry than its value. */
  float* probs = calloc((size_t)whisper_lang_max_id() + 1, sizeof(float));
  if (probs == NULL) return -1;
  const int id = whisper_lang_auto_detect(ctx, 0, threads, probs);
  *probability = id >= 0 ? probs[id] : 0.0f;
  free(probs);
  return id;
}

int asr_vad_segments(const char* model_path, const float* samples, int count, int threads,
                     float* spans, int capacity) {
  struct whisper_vad_context_params context_params = whisper_vad_default_context_params();
  context_params.n_threads = threads;
  context_params.use_gpu = false;
  struct whisper_vad_context* vad =
      whisper_vad_init_from_file_with_params(model_path, context_params);
  if (vad == NULL) return -1;
  struct whisper_vad_params params = whisper_vad_default_params();
  params.min_speech_duration_ms = 100;
  params.speech_pad_ms = 200;
  /* Stays -1 when detection returns no segments object, which tells failure from zero spans. */
  int found = -1;
  struct whisper_vad_segments* segments =
      whisper_vad_segments_from_samples(vad, params, samples, count);
  if (segments != NULL) {
    found = whisper_vad_segments_n_segments(segments);
    /* With 5 spans and a capacity of 2, four floats are written and 5 is returned. */
    for (int i = 0; i < found && i < capacity; ++i) {
      spans[2 * i] = whisper_vad_segments_get_segment_t0(segments, i) / 100.0f;
      spans[2 * i + 1] = whisper_vad_segments_get_segment_t1(segments, i) / 100.0f;
    }
    whisper_vad_free_segments(segments);
  }
  whisper_vad_free(vad);
  return found;
}
