#pragma once
// The text steps of a tokenizer.json document around its model: the normaliser, the
// pre-tokeniser and the decoder, each built from its JSON component.
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

using TextStep = std::function<std::string(std::string)>;
// Splits a (normalised) text into the words the model encodes one by one; `first` tells
// whether the text begins the input.
using PreTokenizer = std::function<std::vector<std::string>(std::string, bool first)>;
using TokenStep = std::function<std::vector<std::string>(std::vector<std::string>)>;

// Normalisers: Sequence, Precompiled, Replace, Strip; null changes nothing.
Result<TextStep> normalizer_step(const Json& component);
// Pre-tokenisers: Sequence, Metaspace; null keeps the text as one word.
Result<PreTokenizer> pre_tokenizer_step(const Json& component);
// Decoders: Sequence, Replace, ByteFallback, Fuse, Strip, Metaspace; null joins the tokens
// with single blanks.
Result<TokenStep> decoder_step(const Json& component);

// "auto.translate" with the detail.
AppError tokenizer_error(std::string_view detail);

}  // namespace dubdesk
