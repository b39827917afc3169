#pragma once
// Joining the speech spans of voice-activity detection into recognition chunks.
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

}  // namespace dubdesk
