/* The only road from the studio to the speech recogniser: five calls that fix every
 * recogniser parameter the studio uses, so nothing else touches the library's parameter
 * records. Plain C; every failure is a return value. Samples are 16 kHz mono floats. */
#ifndef DUBDESK_ASR_SHIM_H
#define DUBDESK_ASR_SHIM_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct whisper_context;

typedef bool (*asr_abort_callback)(void* data);

/* The model at the path (UTF-8) with the library's default context parameters; null when
 * it does not load. */
struct whisper_context* asr_load_model(const char* path);

/* Greedy recognition of the samples in the language ("auto": the recogniser detects it),
 * with token timestamps, no text carried over from an earlier call, blanks suppressed and
 * nothing printed; the abort callback is asked between computation steps. The library's
 * result: 0 on success. */
int asr_transcribe(struct whisper_context* ctx, const float* samples, int count,
                   const char* language, int threads, asr_abort_callback abort_callback,
                   void* abort_data);

/* Token `token` of segment `segment` of the last recognition: its id, probability and
 * start and end in centiseconds. */
void asr_token_info(struct whisper_context* ctx, int segment, int token, int* id, float* p,
                    int64_t* t0, int64_t* t1);

/* The language spoken in the samples (its id, 0 or more) and its probability; negative
 * when the spectrogram or the detection fails. */
int asr_detect_language(struct whisper_context* ctx, const float* samples, int count,
                        int threads, float* probability);

/* The speech spans the voice-activity model at the path finds, as (start, end) seconds in
 * `spans`, at most `capacity` pairs; the result is the full count (even beyond the
 * capacity), or -1 when the model does not load or detection fails. */
int asr_vad_segments(const char* model_path, const float* samples, int count, int threads,
                     float* spans, int capacity);

#ifdef __cplusplus
}
#endif

#endif
