#pragma once
// The precompiled normalisation map of a Unigram tokenizer: a double-array trie over the
// input bytes whose leaves point into a block of NUL-ended replacement texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

class Charsmap {
 public:
  // The map's bytes: the trie's size in bytes (32-bit little-endian), the trie's 32-bit
  // units, then the replacement texts. "auto.translate" when the sizes do not fit.
  static Result<Charsmap> parse(std::string_view blob);

  // At each place the longest input that the trie holds becomes its replacement; elsewhere
  // one character is copied (an ill-formed byte becomes U+FFFD).
  std::string normalize(std::string_view text) const;

 private:
  // The length and replacement offset of the longest match at the start of the text; a
  // length of 0 when nothing matches.
  std::pair<std::size_t, std::size_t> longest_match(std::string_view text) const;

  std::vector<std::uint32_t> units_;
  std::string replacements_;
};

}  // namespace dubdesk
