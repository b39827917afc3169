/*
 * Hears the speech chunks one at a time and merges their words into a single list. When the
 * language is unknown, the first recognition settles it for the rest, which is why the hearing
 * order can differ from the time order and the words are sorted at the end.
 */
#include "auto/markup_words.hpp"

#include <algorithm>
#include <compare>
#include <numeric>
#include <utility>

namespace dubdesk {
namespace {

// Chunks recognised before the language is known, and sorting words: the floats' total
// order, so a NaN time cannot break the sort.
bool before(double a, double b) { return std::strong_order(a, b) < 0; }

}  // namespace

std::vector<std::size_t> recognition_order(const std::vector<SpeechChunk>& chunks, bool detect) {
  std::vector<std::size_t> order(chunks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (detect) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // The arguments are swapped to sort downwards, while the stable sort keeps ties in time
      // order: lengths 2, 5, 5 give positions 1, 2, 0.
      return before(chunks[b].end - chunks[b].start, chunks[a].end - chunks[a].start);
    });
  }
  return order;
}

Result<HeardWords> recognise_chunks(const WhisperModel& model, std::span<const float> samples,
                                    const std::vector<SpeechChunk>& chunks,
                                    std::optional<std::string> language, const JobTicket& ticket,
                                    const std::function<void(double)>& progress) {
  double total = 0;
  for (const SpeechChunk& chunk : chunks) total += chunk.end - chunk.start;
  // Keeps the division below defined when the chunks have no length.
  total = std::max(total, 1e-9);
  double done = 0;
  HeardWords heard{std::move(language), {}};
  for (const std::size_t position : recognition_order(chunks, !heard.language)) {
    const SpeechChunk& chunk = chunks[position];
    const auto [a, b] = chunk_samples(chunk, samples.size());
    // Counted before the skip, so a chunk too short to hear still moves the later reports forward.
    done += chunk.end - chunk.start;
    // Also guarantees that b - a below cannot wrap around.
    if (b < a + kShortestChunkSamples) continue;
    auto recognised = whisper_words(model, samples.subspan(a, b - a), chunk.start,
                                    heard.language.value_or("auto"), ticket);
    if (!recognised) return Unexpected(std::move(recognised).error());
    if (!heard.language) heard.language = std::move(recognised->language);
    heard.words.insert(heard.words.end(), std::make_move_iterator(recognised->words.begin()),
                       std::make_move_iterator(recognised->words.end()));
    progress(done / total);
  }
  std::stable_sort(heard.words.begin(), heard.words.end(),
                   [](const Word& a, const Word& b) { return before(a.start, b.start); });
  return heard;
}

}  // namespace dubdesk
