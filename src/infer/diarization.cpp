/*
 * Runs the diarization runtime over a buffer of samples and copies its segments into the program's
 * own type. diarize creates the runtime's objects, reads the sorted segments and releases
 * everything in reverse order before it looks at the control again. The runtime is not handed the
 * control, so a cancellation during processing takes effect only afterwards.
 */
#include "infer/diarization.hpp"

#include <limits>

#include "infer/inference_threads.hpp"

namespace dubdesk {

// The model paths stay empty and must be filled in by the caller; the cluster count keeps its -1.
DiarizationParams diarization_defaults() {
  DiarizationParams params;
  params.threshold = 0.5f;
  params.min_duration_on = 0.3f;
  params.min_duration_off = 0.5f;
  params.threads = run_threads(kThreadsForLargeGraphs);
  return params;
}

Result<std::vector<SpeakerSegment>> diarize(const SherpaDiarizationApi& api,
                                            const DiarizationParams& params,
                                            std::span<const float> samples,
                                            const InferenceControl& control) {
  // The runtime takes a 32-bit count; a longer input would be cut short without a word.
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return Unexpected(error_internal("too many samples"));
  }
  if (auto go = control.check(); !go) return Unexpected(go.error());
  SherpaDiarizationConfig config{};
  // The configuration only points into the strings of `params`, which must stay unchanged while
  // the runtime reads them.
  config.segmentation = {{params.segmentation_model.c_str(), 0.1f}, params.threads, 0, "cpu"};
  config.embedding = {params.embedding_model.c_str(), params.threads, 0, "cpu"};
  config.clustering = {params.num_clusters, params.threshold, 0};
  config.min_duration_on = params.min_duration_on;
  config.min_duration_off = params.min_duration_off;

  const SherpaDiarizer* diarizer = api.create(&config);
  if (diarizer == nullptr) return Unexpected(error_internal("the diarization models did not load"));
  control.progress("diarize", 0);
  const SherpaDiarizationResult* result =
      api.process(diarizer, samples.data(), static_cast<std::int32_t>(samples.size()));
  if (result == nullptr) {
    // The diarizer exists by now, so this path has to release it itself.
    api.destroy(diarizer);
    return Unexpected(error_internal("diarization failed"));
  }

  std::vector<SpeakerSegment> kept;
  const std::int32_t count = api.num_segments(result);
  // Sorting is asked for only when there is something to sort; a null answer gives an empty list,
  // not an error.
  const SherpaSegment* sorted = count >= 1 ? api.sort_by_start_time(result) : nullptr;
  if (sorted != nullptr) {
    for (std::int32_t i = 0; i < count; ++i) {
      const SpeakerSegment segment{sorted[i].start, sorted[i].end, sorted[i].speaker};
      // The comparison also drops a segment whose times are not numbers.
      if (segment.speaker >= 0 && segment.start < segment.end) kept.push_back(segment);
    }
    api.destroy_segments(sorted);
  }
  // The segments were copied into `kept`, so nothing returned points into the runtime's memory.
  api.destroy_result(result);
  api.destroy(diarizer);
  // Checked after the releases, so a cancelled run drops its segments without leaking the
  // runtime's objects.
  if (auto go = control.check(); !go) return Unexpected(go.error());
  control.progress("diarize", 1);
  return kept;
}

}  // namespace dubdesk
