#pragma once
// The Unigram model of a tokenizer: the pieces with their scores, and the split of a word
// into the pieces whose scores sum highest.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dubdesk {

class Unigram {
 public:
  // The pieces in id order with their scores; `unk` is the unknown piece's id. With
  // `byte_fallback` an unknown character becomes the pieces "<0xHH>" of its bytes.
  Unigram(std::vector<std::pair<std::string, double>> pieces, std::uint32_t unk, bool byte_fallback);

  // The ids of the best split (Viterbi). A character no piece covers scores 10 below the
  // lowest piece; a run of such characters is one unknown piece.
  std::vector<std::uint32_t> encode(std::string_view word) const;

  std::size_t size() const { return pieces_.size(); }
  const std::string& piece(std::uint32_t id) const { return pieces_[id].first; }

 private:
  std::vector<std::pair<std::string, double>> pieces_;
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::uint32_t unk_;
  bool byte_fallback_;
  double unknown_score_ = 0;
  std::size_t longest_ = 0;  // the longest piece, in bytes
};

}  // namespace dubdesk
