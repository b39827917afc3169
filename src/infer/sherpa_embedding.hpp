#pragma once
// The speaker-embedding extractor of "libsherpa-onnx-c-api.so" (infer/sherpa_library.hpp),
// run in the studio's own process: our own declarations of its configuration record and the
// calls that feed one stream of samples per embedding, laid out as in the library's 2.0.3
// release.
#include <cstdint>

#include "core/error.hpp"

namespace dubdesk {

struct SherpaExtractorConfig {
  const char* model;
  std::int32_t num_threads;
  std::int32_t debug;
  const char* provider;
};

// Handles the library allocates; only passed back to it.
struct SherpaExtractor;
struct SherpaStream;

extern "C" {
using SherpaCreateExtractorFn = const SherpaExtractor* (*)(const SherpaExtractorConfig*);
using SherpaExtractorDimFn = std::int32_t (*)(const SherpaExtractor*);
using SherpaCreateStreamFn = const SherpaStream* (*)(const SherpaExtractor*);
using SherpaAcceptWaveformFn = void (*)(const SherpaStream*, std::int32_t sample_rate, const float*,
                                        std::int32_t count);
using SherpaInputFinishedFn = void (*)(const SherpaStream*);
using SherpaExtractorReadyFn = std::int32_t (*)(const SherpaExtractor*, const SherpaStream*);
using SherpaComputeEmbeddingFn = const float* (*)(const SherpaExtractor*, const SherpaStream*);
using SherpaDestroyEmbeddingFn = void (*)(const float*);
using SherpaDestroyStreamFn = void (*)(const SherpaStream*);
using SherpaDestroyExtractorFn = void (*)(const SherpaExtractor*);
}

struct SherpaEmbeddingApi {
  SherpaCreateExtractorFn create = nullptr;
  SherpaExtractorDimFn dim = nullptr;
  SherpaCreateStreamFn create_stream = nullptr;
  SherpaAcceptWaveformFn accept_waveform = nullptr;
  SherpaInputFinishedFn input_finished = nullptr;
  SherpaExtractorReadyFn is_ready = nullptr;  // 1: ready
  SherpaComputeEmbeddingFn compute = nullptr;  // dim floats, or null
  SherpaDestroyEmbeddingFn destroy_embedding = nullptr;
  SherpaDestroyStreamFn destroy_stream = nullptr;
  SherpaDestroyExtractorFn destroy = nullptr;
};

// Opens the library beside the running executable and resolves the extractor's calls.
// Failure: that of open_sherpa_library, also for a call the library lacks.
Result<SherpaEmbeddingApi> load_sherpa_embedding();

}  // namespace dubdesk
