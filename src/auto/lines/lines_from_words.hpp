#pragma once
// Draft script lines from the film's recognised words and the worker's speaker turns: a line
// never spans a change of speaker, breaks at pauses and sentence ends, and is cut at its
// best pause when it grows past its limits.
#include <cstdint>
#include <vector>

#include "auto/diarize/diarize_answer.hpp"
#include "auto/lines/draft_line.hpp"
#include "infer/whisper_words.hpp"

namespace dubdesk {

struct LineRules {
  double pause = 0.35;          // a longer gap always ends a line and a speaker block
  double sentence_pause = 0.2;  // after a sentence end, a gap of at least this ends the line
  double max_seconds = 8.0;     // a longer line is split
  std::uint64_t max_chars = 120;  // a line of more characters is split
  double pad = 0.1;             // margin around a line's words for its window
};

// The score of splitting a line's words before position i (1 <= i < size): the pause before
// it, plus 0.25 after a word that ends a sentence or a clause.
double split_score(const std::vector<Word>& line, std::size_t i);

// The lines in time order (words in time order, turns in any order). Windows are in frames
// at fps within [0, frames]; same-speaker lines that would overlap meet at the midpoint
// frame between them.
std::vector<DraftLine> lines_from_words(const std::vector<Word>& words, std::vector<DiarizeSegment> segments,
                                        const LineRules& rules, double fps, std::uint64_t frames);

}  // namespace dubdesk
