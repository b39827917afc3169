#pragma once
// The translation model of one automation job: its configuration, its tokenizer and the
// T5 model with the decoder's caches, used by one caller at a time.
#include <filesystem>

#include "auto/translate/t5_config.hpp"
#include "auto/translate/t5_model.hpp"
#include "auto/translate/tokenizer.hpp"
#include "core/error.hpp"

namespace dubdesk {

inline constexpr std::string_view kTranslateWeightsFile = "madlad400-3b-mt-q4k.gguf";
inline constexpr std::string_view kTranslateTokenizerFile = "madlad400-3b-mt-tokenizer.json";
inline constexpr std::string_view kTranslateConfigFile = "madlad400-3b-mt-config.json";

struct Translator {
  T5Config config;
  Tokenizer tokenizer;
  T5ModelPtr model;  // last, so dropping the translator frees the model before the tokenizer
};

// Reads the configuration, then the weights, then the tokenizer, so a bad configuration is
// reported before the large weights file is opened. Every failure is "auto.translate" with
// "detail"; nothing read before it is kept.
Result<Translator> load_translator(const std::filesystem::path& weights, const std::filesystem::path& tokenizer,
                                   const std::filesystem::path& configuration);

}  // namespace dubdesk
