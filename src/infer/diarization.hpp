#pragma once
// Who speaks when: the speaker-diarization runtime (infer/sherpa_diarization.hpp) over 16 kHz
// mono samples.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "infer/inference_control.hpp"
#include "infer/sherpa_diarization.hpp"

namespace dubdesk {

struct DiarizationParams {
  std::string segmentation_model;
  std::string embedding_model;
  std::int32_t num_clusters = -1;  // -1: the clustering threshold decides
  float threshold = 0;
  float min_duration_on = 0;       // seconds
  float min_duration_off = 0;
  std::int32_t threads = 0;
};

// No models, the threshold deciding at 0.5, speech of at least 0.3 s and pauses of at least
// 0.5 s, and the inference thread budget.
DiarizationParams diarization_defaults();

struct SpeakerSegment {
  double start = 0;  // seconds
  double end = 0;
  std::int64_t speaker = 0;
  bool operator==(const SpeakerSegment&) const = default;
};

// The segments in order of start, without those of no speaker (negative) or of no length.
// Reports "diarize" 0 before the run and 1 after it; the control is checked before the
// models load and after the run. Failures: "internal" for more samples than the runtime
// counts, models that do not load or a run that fails; "cancelled". Whatever the runtime
// made is released on every path.
Result<std::vector<SpeakerSegment>> diarize(const SherpaDiarizationApi& api,
                                            const DiarizationParams& params,
                                            std::span<const float> samples,
                                            const InferenceControl& control);

}  // namespace dubdesk
