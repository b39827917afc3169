/*
 * Runs voice-activity detection over one sound: the model path and sample count are checked, the
 * shim fills a flat buffer of start and end pairs, and these become spans.
 */
#include "infer/vad_segments.hpp"

#include <climits>

#include "infer/inference_threads.hpp"
#include "infer/whisper_model.hpp"

namespace dubdesk {

Result<std::vector<SpeechSpan>> vad_segments(const WhisperShim& shim,
                                             const std::filesystem::path& model,
                                             std::span<const float> samples) {
  auto path = model_path_cstring(model);
  if (!path) return Unexpected(std::move(path).error());
  if (samples.size() > static_cast<std::size_t>(INT_MAX)) {
    return Unexpected(error_new(ErrorCode::AutoVad));
  }
  // Three seconds, 48000 samples, give 30 + 16 = 46 spans, so pairs holds 92 floats.
  const int capacity = static_cast<int>(samples.size() / 1600) + 16;
  std::vector<float> pairs(2 * static_cast<std::size_t>(capacity), 0.0f);
  const int found = shim.vad_segments(path->c_str(), samples.data(),
                                      static_cast<int>(samples.size()), run_threads(kThreadsForSmallGraphs),
                                      pairs.data(), capacity);
  // A count above capacity must stop here, since the loop below would read past the end of pairs.
  if (found < 0 || found > capacity) return Unexpected(error_new(ErrorCode::AutoVad));
  std::vector<SpeechSpan> spans;
  spans.reserve(static_cast<std::size_t>(found));
  for (int i = 0; i < found; ++i) {
    spans.push_back(SpeechSpan{pairs[2 * i], pairs[2 * i + 1]});
  }
  return spans;
}

}  // namespace dubdesk
