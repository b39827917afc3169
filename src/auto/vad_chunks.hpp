#pragma once
// Joining the speech spans of voice-activity detection into recognition chunks.
#include <cstddef>
#include <vector>

namespace dubdesk {

// Seconds from the first sample.
struct SpeechChunk {
  double start = 0.0;
  double end = 0.0;
  bool operator==(const SpeechChunk&) const = default;
};

inline constexpr double kMaxChunkSeconds = 28.0;

// Walks the spans in order: a span joins the last chunk while it ends at most 28 s after
// that chunk's start (the chunk's end becomes the later of both, a NaN end giving way to
// the other), else it starts a chunk of its own. A single longer span is kept whole.
std::vector<SpeechChunk> merge_vad_chunks(const std::vector<SpeechChunk>& spans);

// Chunks of fewer samples than a tenth of a second are not worth a recognition.
inline constexpr std::size_t kShortestChunkSamples = 1600;

// The chunk's 16 kHz samples [first, last) among `count`: each end truncated to a sample
// index, a negative or NaN one giving 0, and held to the count.
struct ChunkSamples {
  std::size_t first = 0;
  std::size_t last = 0;
};
ChunkSamples chunk_samples(const SpeechChunk& chunk, std::size_t count);

}  // namespace dubdesk
