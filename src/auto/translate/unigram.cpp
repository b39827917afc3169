/*
 * Splits a word into vocabulary pieces by dynamic programming over byte offsets. The constructor
 * indexes the pieces by text and sets the score of an unknown character. encode then walks
 * forward, noting the best last piece for each offset it reaches, and follows those notes back
 * from the end. Unknown stretches become ids last, as the unknown piece or byte by byte.
 */
#include "auto/translate/unigram.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace dubdesk {
namespace {

constexpr double kUnknownPenalty = 10.0;

// U8_NEXT moves at least one byte even on ill-formed UTF-8, so loops stepping by this length end;
// `at` must be below the text's size.
std::size_t char_length(std::string_view text, std::size_t at) {
  std::int32_t next = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), c);
  return static_cast<std::size_t>(next) - at;
}

}  // namespace

Unigram::Unigram(std::vector<std::pair<std::string, double>> pieces, std::uint32_t unk,
                 bool byte_fallback)
    : pieces_(std::move(pieces)), unk_(unk), byte_fallback_(byte_fallback) {
  double lowest = std::numeric_limits<double>::infinity();
  for (std::uint32_t id = 0; id < pieces_.size(); ++id) {
    const std::string& text = pieces_[id].first;
    // The keys are views into the strings of pieces_, so those must stay unchanged and in place
    // while ids_ is used.
    ids_.emplace(text, id);  // the first of equal pieces wins
    longest_ = std::max(longest_, text.size());
    lowest = std::min(lowest, pieces_[id].second);
  }
  unknown_score_ = (pieces_.empty() ? 0.0 : lowest) - kUnknownPenalty;
}

std::vector<std::uint32_t> Unigram::encode(std::string_view word) const {
  struct Best {
    double score = -std::numeric_limits<double>::infinity();
    std::size_t from = 0;
    std::int64_t id = -1;  // -1: unknown
  };
  std::vector<Best> best(word.size() + 1);
  best[0].score = 0;
  for (std::size_t at = 0; at < word.size(); at += char_length(word, at)) {
    if (best[at].score == -std::numeric_limits<double>::infinity()) continue;
    const std::size_t one = char_length(word, at);
    bool covered = false;
    for (std::size_t end = at + one; end <= word.size() && end - at <= longest_;
         end += char_length(word, end)) {
      const auto found = ids_.find(word.substr(at, end - at));
      if (found != ids_.end()) {
        covered |= end == at + one;
        const double score = best[at].score + pieces_[found->second].second;
        if (score > best[end].score) best[end] = {score, at, found->second};
      }
      // Taking another character length at the end would read past the word.
      if (end == word.size()) break;
    }
    // Only a one-character piece counts as cover: if "ab" is a piece but "a" is not, "a" is still
    // offered as unknown, which keeps the next offset reachable.
    if (!covered) {
      const double score = best[at].score + unknown_score_;
      if (score > best[at + one].score) best[at + one] = {score, at, -1};
    }
  }
  // Back from the end; runs of unknown characters become one unknown piece.
  std::vector<std::pair<std::size_t, std::int64_t>> path;  // (start, id)
  for (std::size_t end = word.size(); end > 0; end = best[end].from) {
    const std::size_t from = best[end].from;
    // The path is built backwards, so path.back() is the stretch to the right, and a run grows by
    // moving its start left.
    if (best[end].id < 0 && !byte_fallback_ && !path.empty() && path.back().second < 0 &&
        path.back().first == end) {
      path.back().first = from;
    } else {
      path.emplace_back(from, best[end].id);
    }
  }
  std::reverse(path.begin(), path.end());
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i].second >= 0) {
      ids.push_back(static_cast<std::uint32_t>(path[i].second));
      continue;
    }
    if (!byte_fallback_) {
      ids.push_back(unk_);
      continue;
    }
    const std::size_t end = i + 1 < path.size() ? path[i + 1].first : word.size();
    for (std::size_t b = path[i].first; b < end; ++b) {
      char name[8];
      // "é" is the bytes C3 A9 and gives "<0xC3>" and "<0xA9>"; a byte without such a piece gives
      // unk_.
      std::snprintf(name, sizeof name, "<0x%02X>", static_cast<unsigned char>(word[b]));
      const auto found = ids_.find(name);
      ids.push_back(found != ids_.end() ? found->second : unk_);
    }
  }
  return ids;
}

}  // namespace dubdesk
