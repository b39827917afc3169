/*
 * Opens one extractor for the whole call and gives each span a stream of its own: the span's
 * samples go in, the extractor's vector comes out, and it is scaled to unit length. A span that
 * yields nothing still takes its place in the list, so places in the result match places in the
 * spans. The extractor, the streams and the computed vectors are released by hand here, so every
 * return after a creation has to come after the matching destroy.
 */
#include "auto/voices/line_embeddings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "infer/inference_threads.hpp"

namespace dubdesk {
namespace {

constexpr double kRate = 16000;
constexpr std::size_t kMaxFeed = std::size_t{1} << 30;  // samples per call, within its 32-bit count

// The sample index of a time: truncated, negative and NaN as 0, at most the sample count.
std::size_t sample_at(double seconds, std::size_t count) {
  // For example, 1.5 s gives index 24000. Both limits are tested before the cast, because
  // converting a double that does not fit the integer type is undefined.
  const double at = seconds * kRate;
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(count)) return count;
  return static_cast<std::size_t>(at);
}

// Scaled to unit length; none when its length is zero or not a number.
std::optional<Embedding> unit(Embedding vector) {
  // Summed in double, so squares of large floats do not overflow; (3, 4) has the sum 25 and
  // becomes (0.6, 0.8).
  double squares = 0;
  for (float v : vector) squares += static_cast<double>(v) * v;
  const double length = std::sqrt(squares);
  // The negated test also catches a NaN sum, which a plain "squares <= 0" would let through; the
  // second test catches an infinite one.
  if (!(squares > 0) || !std::isfinite(length)) return std::nullopt;
  for (float& v : vector) v = static_cast<float>(v / length);
  return vector;
}

std::optional<Embedding> embed(const SherpaEmbeddingApi& api, const SherpaExtractor* extractor, std::int32_t dim,
                               std::span<const float> samples, const LineSpan& span) {
  const SherpaStream* stream = api.create_stream(extractor);
  if (stream == nullptr) return std::nullopt;
  const std::size_t first = sample_at(span.start, samples.size());
  const std::size_t last = sample_at(span.end, samples.size());
  // A span that is empty or reversed after clamping feeds nothing, and the stream is still
  // finished and asked whether it is ready.
  for (std::size_t at = first; at < last; at += kMaxFeed) {
    const std::size_t count = std::min(kMaxFeed, last - at);
    api.accept_waveform(stream, static_cast<std::int32_t>(kRate), samples.data() + at,
                        static_cast<std::int32_t>(count));
  }
  api.input_finished(stream);
  std::optional<Embedding> result;
  if (api.is_ready(extractor, stream) == 1) {
    if (const float* computed = api.compute(extractor, stream); computed != nullptr) {
      // The values are copied out before the library's buffer is given back. A dimension of zero
      // or less gives an empty vector, which unit() turns into none.
      result = Embedding(computed, computed + std::max(dim, 0));
      api.destroy_embedding(computed);
    }
  }
  api.destroy_stream(stream);
  return result ? unit(std::move(*result)) : std::nullopt;
}

}  // namespace

Result<LineEmbeddings> line_embeddings(const SherpaEmbeddingApi& api, const std::filesystem::path& model,
                                       std::span<const float> samples, const std::vector<LineSpan>& spans,
                                       const JobTicket& ticket, const ProgressSink& progress) {
  const std::string path = model.string();
  // The config holds a bare pointer into path, so path has to be a named string that lives through
  // the create call.
  const SherpaExtractorConfig config{path.c_str(), run_threads(kThreadsForLargeGraphs), 0, "cpu"};
  const SherpaExtractor* extractor = api.create(&config);
  if (extractor == nullptr) {
    return Unexpected(error_new(ErrorCode::AutoDiarize).with_detail("the embedding model did not load"));
  }
  const std::int32_t dim = api.dim(extractor);
  LineEmbeddings embeddings;
  embeddings.reserve(spans.size());
  for (const LineSpan& span : spans) {
    if (ticket.stale()) {
      api.destroy(extractor);
      return Unexpected(error_cancelled());
    }
    embeddings.push_back(embed(api, extractor, dim, samples, span));
    // The span list cannot be empty inside the loop, so the division is sound. With 3 of 10 spans
    // done the progress is 0.8 + 0.2 · 0.3 = 0.86, and the min keeps rounding from passing 1.
    const double done = static_cast<double>(embeddings.size()) / static_cast<double>(spans.size());
    progress("diarize", std::min(1.0, 0.8 + 0.2 * done));
  }
  api.destroy(extractor);
  return embeddings;
}

}  // namespace dubdesk
