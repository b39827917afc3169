/*
 * Joins speech spans into chunks of limited length and turns a chunk's seconds into sample
 * positions within the recording.
 */
#include "auto/vad_chunks.hpp"

#include <cmath>

#include "auto/speech_audio.hpp"

namespace dubdesk {
namespace {

std::size_t sample_index(double seconds, std::size_t count) {
  const double at = std::trunc(seconds * kSpeechRate);
  if (!(at > 0)) return 0;
  // The bound is tested as a double, since converting a value too large for the integer type is
  // undefined.
  return at >= static_cast<double>(count) ? count : static_cast<std::size_t>(at);
}

}  // namespace

ChunkSamples chunk_samples(const SpeechChunk& chunk, std::size_t count) {
  return {sample_index(chunk.start, count), sample_index(chunk.end, count)};
}

std::vector<SpeechChunk> merge_vad_chunks(const std::vector<SpeechChunk>& spans) {
  std::vector<SpeechChunk> chunks;
  for (const SpeechChunk& span : spans) {
    // After a start at 0, spans ending at 10, 27 and 30 s give two chunks, the third span opening
    // the second.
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
