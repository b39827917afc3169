#include "auto/vad_chunks.hpp"

#include <cmath>

namespace dubdesk {

std::vector<SpeechChunk> merge_vad_chunks(const std::vector<SpeechChunk>& spans) {
  std::vector<SpeechChunk> chunks;
  for (const SpeechChunk& span : spans) {
    if (!chunks.empty() && span.end - chunks.back().start <= kMaxChunkSeconds) {
      SpeechChunk& last = chunks.back();
      // fmax ignores a NaN in favour of the other value.
      last.end = std::fmax(last.end, span.end);
    } else {
      chunks.push_back(span);
    }
  }
  return chunks;
}

}  // namespace dubdesk
