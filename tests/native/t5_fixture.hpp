#pragma once
// Tiny T5 translation models written by the tests as GGUF v3 files under the T5 tensor
// names, with ggml's own writer: random ones for the numeric reference, crafted ones whose
// greedy decoding is known, and the tokenizer and configuration documents beside them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "ggml.h"

namespace dubdesk::testing {

struct FixtureTensor {
  std::string name;
  std::int64_t ne0 = 0, ne1 = 1;  // innermost first, as the file stores them
  std::vector<float> values;
  ggml_type type = GGML_TYPE_F32;
};

using FixtureModel = std::vector<FixtureTensor>;

// Writes the tensors, each converted to its type.
void write_gguf(const std::filesystem::path& path, const FixtureModel& model);
// The same tensors with the values the file's types hold (quantised and read back), as F32.
FixtureModel as_stored(const FixtureModel& model);

// Every tensor the configuration needs, with random values from the seed; matrices take
// `matrices` where their rows allow it (others stay F32), the norms and the position bias
// tables take `small`.
FixtureModel random_t5(const Json& config, std::uint32_t seed, ggml_type matrices, ggml_type small);

// A decoder whose attention and feed-forward outputs are zero, so its scores depend only on
// the token fed: the embedding is one-hot and the untied lm_head maps each id to
// next[id] (ids missing from the map score all alike, so pick 0).
FixtureModel successor_t5(const Json& config, const std::map<std::uint32_t, std::uint32_t>& next);
// The configuration of successor_t5 for the crafted tokenizer's vocabulary.
Json successor_config();

// A small tokenizer.json: Unigram over single letters and a few pieces, "</s>" after every
// sequence, the Metaspace decoder. The id of a piece by its text.
Json crafted_tokenizer();
std::uint32_t piece_id(const Json& tokenizer, const std::string& piece);

}  // namespace dubdesk::testing
