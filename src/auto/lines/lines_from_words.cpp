/*
 * Turns timed words and speaker turns into draft lines. Each word first gets a speaker, and the
 * speakers are evened out within a sentence before any line is formed, because a change of speaker
 * ends a line. Words are then gathered into lines, with long ones cut at the best pause, and
 * make_line converts seconds to frames. Last, overlaps between lines of one speaker are removed,
 * which needs the lines and their word times in two lists of matching order. The words are taken
 * to be in order of time.
 */
#include "auto/lines/lines_from_words.hpp"

#include <algorithm>
#include <cmath>

#include "auto/lines/segment_index.hpp"
#include "auto/lines/text_ends.hpp"

namespace dubdesk {
namespace {

// Absorbs rounding noise before floor and ceil: a product of 50.0000000001 would otherwise be
// raised to frame 51.
constexpr double kFrameEpsilon = 0.000001;
constexpr double kMinWordWeight = 0.05;  // seconds a word weighs however short it is
// In seconds, so that it can be added to a pause in split_score.
constexpr double kBreakBonus = 0.25;
constexpr float kLowConfidence = 0.55f;
constexpr double kOverlapSeconds = 0.25;

// The raw diarization speaker of a word: the turn overlapping it most (the later one on a
// tie), else the nearer of the turns around it (the following one on a tie).
std::uint64_t word_speaker(const SegmentIndex& index, const Word& word) {
  const auto& sorted = index.sorted();
  // Without any turns all words get speaker 0 and count as one voice.
  if (sorted.empty()) return 0;
  const double a = word.start;
  const double b = word.end;
  const DiarizeSegment* best = nullptr;
  double best_overlap = 0;
  for (const DiarizeSegment& s : index.segment_candidates(a, b)) {
    // A candidate may have ended before the word begins; it does not overlap and is left to the
    // distance rule below.
    if (!(s.end > a)) continue;
    const double overlap = std::min(b, s.end) - std::max(a, s.start);
    // Accepting equality lets the later turn win: for a word from 1.0 to 1.5 and turns meeting at
    // 1.25, both overlaps are 0.25 and the second is taken.
    if (best == nullptr || overlap >= best_overlap) {
      best = &s;
      best_overlap = overlap;
    }
  }
  if (best != nullptr) return best->speaker;
  const std::size_t c = index.starting_before(b);
  if (c == 0) return sorted.front().speaker;
  const DiarizeSegment& p = index.holder(c - 1);
  if (c < sorted.size()) {
    const DiarizeSegment& q = sorted[c];
    // The silence before the word is compared with the silence after it. With a turn ending at
    // 2.5, a word from 3.0 to 3.5 and a turn starting at 4.0, both are 0.5 and the following turn
    // wins.
    if (a - p.end >= q.start - b) return q.speaker;
  }
  return p.speaker;
}

// Every word of a block takes the speaker with the most speaking time in it (earliest first
// word on a tie); a block ends at a sentence end or a long pause.
void smooth_speakers(const std::vector<Word>& words, const LineRules& rules, std::vector<std::uint64_t>& speakers) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool last = i + 1 == words.size();
    // The last word always closes its block, so no word is left out. For the others the pause is
    // measured to the start of the next word.
    if (!last && !ends_sentence(words[i].text) && !(words[i + 1].start - words[i].end > rules.pause)) continue;
    std::vector<std::pair<std::uint64_t, double>> weights;  // in order of first word
    for (std::size_t k = first; k <= i; ++k) {
      const double weight = std::max(words[k].end - words[k].start, kMinWordWeight);
      auto it = std::find_if(weights.begin(), weights.end(), [&](const auto& w) { return w.first == speakers[k]; });
      if (it == weights.end()) {
        weights.emplace_back(speakers[k], weight);
      } else {
        it->second += weight;
      }
    }
    auto chosen = weights.begin();
    for (auto it = weights.begin(); it != weights.end(); ++it) {
      // The strict comparison keeps the earliest speaker on a tie. With words of 0.3 and 0.2
      // seconds for one speaker and 0.4 for another, the first has 0.5 and takes the whole block.
      if (it->second > chosen->second) chosen = it;
    }
    std::fill(speakers.begin() + static_cast<std::ptrdiff_t>(first),
              speakers.begin() + static_cast<std::ptrdiff_t>(i + 1), chosen->first);
    first = i + 1;
  }
}

// Must hold at least one word when it reaches make_line, which reads the first and last and
// divides by their number.
struct PendingLine {
  std::vector<Word> words;
  std::uint64_t speaker = 0;
};

std::uint64_t line_characters(const std::vector<Word>& words) {
  // Counts the blanks make_line puts between words: two words of 4 characters make 9.
  std::uint64_t count = words.empty() ? 0 : words.size() - 1;
  for (const Word& w : words) count += character_count(w.text);
  return count;
}

bool over_limits(const std::vector<Word>& words, const LineRules& rules) {
  // A single word is never over the limits, however long, since there is no place to cut it. The
  // cutting loop in lines_from_words relies on this to end.
  return words.size() >= 2 &&
         (words.back().end - words.front().start > rules.max_seconds || line_characters(words) > rules.max_chars);
}

std::string_view trim_spaces(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A music note anywhere is enough; otherwise the whole text must stand in one kind of bracket or
// between asterisks, so "[door slams]" counts as well. The length test keeps out an empty pair and
// a lone "*".
bool is_music(std::string_view text) {
  text = trim_spaces(text);
  if (text.find("\u266a") != std::string_view::npos || text.find("\u266b") != std::string_view::npos) return true;
  if (text.size() <= 2) return false;
  return (text.front() == '[' && text.back() == ']') || (text.front() == '*' && text.back() == '*') ||
         (text.front() == '(' && text.back() == ')');
}

struct Span {
  double start = 0;
  double end = 0;
};

DraftLine make_line(const PendingLine& pending, const SegmentIndex& index, const LineRules& rules, double fps,
                    std::uint64_t frames) {
  DraftLine line;
  const double s = pending.words.front().start;
  const double e = pending.words.back().end;
  float p_sum = 0;
  for (const Word& w : pending.words) {
    if (!line.text.empty()) line.text += ' ';
    line.text += w.text;
    p_sum += w.p;
  }
  line.speaker = pending.speaker;
  line.confidence = p_sum / static_cast<float>(pending.words.size());
  double overlap = 0;
  for (const DiarizeSegment& seg : index.segment_candidates(s, e)) {
    // The line has its evened-out speaker while the turns keep their raw ones, so a turn that was
    // outvoted in its block counts as overlap too. Turns are added up one by one, and two running
    // at the same time both count.
    if (seg.end > s && seg.speaker != line.speaker) overlap += std::max(0.0, std::min(e, seg.end) - std::max(s, seg.start));
  }
  if (line.confidence < kLowConfidence) line.flags.push_back(LineFlag::Low);
  if (is_music(line.text)) line.flags.push_back(LineFlag::Music);
  if (overlap >= kOverlapSeconds) line.flags.push_back(LineFlag::Overlap);

  const double last_in = frames == 0 ? 0 : static_cast<double>(frames - 1);
  // The start rounds down and the end rounds up, so the padded words fit inside the window. At 25
  // frames per second with a pad of 0.1, words from 2.0 to 3.0 give 47.5 and 77.5, hence the
  // window 47 to 78.
  const double in = std::clamp(std::floor((s - rules.pad) * fps + kFrameEpsilon), 0.0, last_in);
  const double raw_out = std::max(std::ceil((e + rules.pad) * fps - kFrameEpsilon), 0.0);
  const double limit = static_cast<double>(frames == 0 ? 1 : frames);
  // A window spans at least one frame. The start is at most the last frame, so adding one still
  // stays within the film; with no frames at all the window is 0 to 1.
  const double out = in < raw_out ? std::min(raw_out, limit) : in + 1;
  line.window = {static_cast<std::uint64_t>(in), static_cast<std::uint64_t>(out)};
  return line;
}

// Lines of one speaker that overlap meet at the midpoint frame between their words.
void repair_overlaps(std::vector<DraftLine>& lines, const std::vector<Span>& spans, double fps, std::uint64_t frames) {
  const double last_in = frames == 0 ? 0 : static_cast<double>(frames - 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].speaker != lines[i].speaker) ++j;
    // Only the next line of the same speaker is compared; different speakers may talk over each
    // other.
    if (j == lines.size() || !(lines[j].window[0] < lines[i].window[1])) continue;
    // At 25 frames per second, words ending at 3.0 and starting again at 3.2 have their middle at
    // 77.5, so both lines meet at frame 77.
    const double mid = std::clamp(std::floor((spans[i].end + spans[j].start) / 2 * fps + kFrameEpsilon), 0.0, last_in);
    // Both limits keep a frame for each line: this one ends after its own start, which an earlier
    // round may have moved, and the next starts before its own end.
    lines[i].window[1] = std::max(static_cast<std::uint64_t>(mid), lines[i].window[0] + 1);
    lines[j].window[0] = std::min(lines[j].window[1] - 1, lines[i].window[1]);
  }
}

}  // namespace

// The index is that of the first word after the cut, so it must be at least 1 and below the size.
// A gap of 0.1 after a comma scores 0.35 and beats a bare pause of 0.3.
double split_score(const std::vector<Word>& line, std::size_t i) {
  const Word& before = line[i - 1];
  const double bonus = ends_sentence(before.text) || ends_clause(before.text) ? kBreakBonus : 0;
  return line[i].start - before.end + bonus;
}

std::vector<DraftLine> lines_from_words(const std::vector<Word>& words, std::vector<DiarizeSegment> segments,
                                        const LineRules& rules, double fps, std::uint64_t frames) {
  const SegmentIndex index(std::move(segments));
  std::vector<std::uint64_t> speakers(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) speakers[i] = word_speaker(index, words[i]);
  smooth_speakers(words, rules, speakers);

  std::vector<DraftLine> lines;
  std::vector<Span> spans;
  const auto emit = [&](const PendingLine& pending) {
    lines.push_back(make_line(pending, index, rules, fps, frames));
    spans.push_back({pending.words.front().start, pending.words.back().end});
  };
  PendingLine current;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (!current.words.empty()) {
      const Word& r = current.words.back();
      const double gap = w.start - r.end;
      // The long pause must be exceeded, while the shorter one after a sentence end needs only to
      // be reached.
      if (speakers[i] != current.speaker || gap > rules.pause || (ends_sentence(r.text) && gap >= rules.sentence_pause)) {
        emit(current);
        current.words.clear();
      }
    }
    // After a cut the remaining words keep their speaker, so it is set only when a new line
    // begins.
    if (current.words.empty()) current.speaker = speakers[i];
    current.words.push_back(w);
    // What remains after a cut may still be too long, so it is measured again. Every cut takes at
    // least one word, which makes the loop end.
    while (over_limits(current.words, rules)) {
      const std::size_t n = current.words.size();
      // Cuts start a third of the way in, rounded up, to avoid a very short first part: 7 words
      // allow cuts before indexes 3 to 6, and 2 words only before index 1.
      std::size_t best = std::max<std::size_t>(1, (n + 2) / 3);
      double best_score = split_score(current.words, best);
      for (std::size_t k = best + 1; k < n; ++k) {
        const double score = split_score(current.words, k);
        // On equal scores the later cut wins and the first part is longer.
        if (score >= best_score) {
          best = k;
          best_score = score;
        }
      }
      const PendingLine head{std::vector<Word>(current.words.begin(), current.words.begin() + static_cast<std::ptrdiff_t>(best)),
                             current.speaker};
      emit(head);
      current.words.erase(current.words.begin(), current.words.begin() + static_cast<std::ptrdiff_t>(best));
    }
  }
  // No further word comes to close the last line.
  if (!current.words.empty()) emit(current);
  repair_overlaps(lines, spans, fps, frames);
  return lines;
}

}  // namespace dubdesk
