#pragma once
// The speaker-diarization calls of "libsherpa-onnx-c-api.so" (infer/sherpa_library.hpp) as
// the worker uses them: our own declarations of the few records and calls it needs. The
// records are plain C structs whose fields the library reads by position, laid out as in its
// 2.0.3 release.
#include <cstdint>

#include "core/error.hpp"

namespace dubdesk {

struct SherpaPyannoteConfig {
  const char* model;
  float window_shift_ratio;  // the segmentation window's step as a share of its length
};

struct SherpaSegmentationConfig {
  SherpaPyannoteConfig pyannote;
  std::int32_t num_threads;
  std::int32_t debug;
  const char* provider;
};

struct SherpaEmbeddingConfig {
  const char* model;
  std::int32_t num_threads;
  std::int32_t debug;
  const char* provider;
};

struct SherpaClusteringConfig {
  std::int32_t num_clusters;  // -1: the threshold decides
  float threshold;
  std::int32_t compute_confidence;  // a confidence per segment; off
};

struct SherpaDiarizationConfig {
  SherpaSegmentationConfig segmentation;
  SherpaEmbeddingConfig embedding;
  SherpaClusteringConfig clustering;
  float min_duration_on;
  float min_duration_off;
};

struct SherpaSegment {
  float start;
  float end;
  std::int32_t speaker;
  float confidence;  // filled only when the clustering computes it
};

// Handles the library allocates; only passed back to it.
struct SherpaDiarizer;
struct SherpaDiarizationResult;

extern "C" {
using SherpaCreateFn = const SherpaDiarizer* (*)(const SherpaDiarizationConfig*);
using SherpaProcessFn = const SherpaDiarizationResult* (*)(const SherpaDiarizer*, const float*,
                                                           std::int32_t);
using SherpaNumSegmentsFn = std::int32_t (*)(const SherpaDiarizationResult*);
using SherpaSortFn = const SherpaSegment* (*)(const SherpaDiarizationResult*);
using SherpaDestroySegmentsFn = void (*)(const SherpaSegment*);
using SherpaDestroyResultFn = void (*)(const SherpaDiarizationResult*);
using SherpaDestroyFn = void (*)(const SherpaDiarizer*);
}

struct SherpaDiarizationApi {
  SherpaCreateFn create = nullptr;
  SherpaProcessFn process = nullptr;
  SherpaNumSegmentsFn num_segments = nullptr;
  SherpaSortFn sort_by_start_time = nullptr;
  SherpaDestroySegmentsFn destroy_segments = nullptr;
  SherpaDestroyResultFn destroy_result = nullptr;
  SherpaDestroyFn destroy = nullptr;
};

// Opens the library beside the running executable and resolves its diarization calls.
// Failure: that of open_sherpa_library, also for a call the library lacks.
Result<SherpaDiarizationApi> load_sherpa_diarization();

}  // namespace dubdesk
