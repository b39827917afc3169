// lines_from_words on a film's worth of words and speaker turns: its time and the peak
// resident memory of the whole run.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "auto/lines/lines_from_words.hpp"

using namespace dubdesk;

int main(int argc, char** argv) {
  const std::size_t word_count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
  const std::size_t turn_count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
  // The fixed seed gives the same words on every run of one build, so times can be compared.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> length(0.1, 0.6);
  std::uniform_real_distribution<double> gap(0.0, 0.5);
  const char* texts[] = {"well", "then,", "we", "go.", "now!", "really?", "and", "so"};
  std::vector<Word> words;
  double t = 0;
  for (std::size_t i = 0; i < word_count; ++i) {
    // Each word starts at or after the end of the one before, so the list is in time order without
    // overlaps. A word and its gap average 0.35 + 0.25 = 0.6 s, so 50000 words span about 30000 s.
    const double start = t + gap(random);
    const double end = start + length(random);
    words.push_back(Word{start, end, texts[i % 8], 0.8f});
    t = end;
  }
  std::vector<DiarizeSegment> turns;
  const double turn = t / static_cast<double>(turn_count);
  for (std::size_t i = 0; i < turn_count; ++i) {
    // Turns overlap their neighbours a little, as a diarizer's do.
    turns.push_back({turn * static_cast<double>(i), turn * (static_cast<double>(i) + 1.2), i % 5});
  }
  const auto before = std::chrono::steady_clock::now();
  const std::vector<DraftLine> lines = lines_from_words(words, turns, LineRules{}, 24.0, static_cast<std::uint64_t>(t * 24));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  rusage usage{};
  // The peak covers the whole process, so building the words and turns counts in it too.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("lines_from_words: %zu words, %zu turns -> %zu lines\n", word_count, turn_count, lines.size());
  std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
  std::printf("time: %.1f ms\n", seconds * 1000);
  return 0;
}
