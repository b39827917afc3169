#pragma once
// The translation model's tokenizer, read from a tokenizer.json document: added tokens split
// out first, then the normaliser, the pre-tokeniser and the Unigram model, the template's
// special tokens around the result; and the way back from ids to text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "auto/translate/tokenizer_steps.hpp"
#include "auto/translate/unigram.hpp"
#include "core/error.hpp"

namespace dubdesk {

struct AddedToken {
  std::uint32_t id = 0;
  std::string content;
  bool special = false;
};

class Tokenizer {
 public:
  // "auto.translate" ("detail") for a document that is not JSON, lacks a part, or uses a
  // component kind or model this tokenizer does not know (named in the detail).
  static Result<Tokenizer> parse(std::string_view document);

  // The ids of the text with the single-sequence template's special tokens around them;
  // "auto.translate" for a text that is not UTF-8.
  Result<std::vector<std::uint32_t>> encode(std::string_view text) const;

  // The text of the ids, special tokens left out, as the decoder joins them; an id with no
  // token is dropped.
  std::string decode(std::span<const std::uint32_t> ids) const;

 private:
  Tokenizer(Unigram model) : model_(std::move(model)) {}
  void encode_part(std::string_view text, bool first, std::vector<std::uint32_t>& ids) const;

  Unigram model_;
  std::vector<AddedToken> added_;
  TextStep normalize_;
  PreTokenizer pre_tokenize_;
  TokenStep decode_;
  std::vector<std::uint32_t> before_, after_;  // the template's ids around the sequence
};

}  // namespace dubdesk
