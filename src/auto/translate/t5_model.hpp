#pragma once
// The T5 encoder-decoder of the translator on the tensor library: its weights read from a
// GGUF file under the T5 tensor names, the encoder run once per text, and the decoder fed
// one token per step over key/value caches that live until they are emptied.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "auto/translate/t5_config.hpp"
#include "core/error.hpp"

namespace dubdesk {

struct T5Model;
struct T5ModelFree {
  void operator()(T5Model* model) const noexcept;
};
using T5ModelPtr = std::unique_ptr<T5Model, T5ModelFree>;

// Reads every tensor of the file into memory (t5_gguf.hpp) and checks each one the configuration needs
// for its shape and type (F32, F16, Q8_0, Q4_K) before anything runs. "auto.translate"
// ("detail") for a missing or unreadable file, one that is not GGUF or is cut short, and a
// missing tensor or one of the wrong shape or type (named); what was read is freed.
Result<T5ModelPtr> load_t5_model(const std::filesystem::path& weights, const T5Config& config);

// Runs the encoder on the ids (at least one) and prepares the decoder's caches for them and
// for `steps` decoder steps; gives the encoder's output, d_model values per id.
Result<std::vector<float>> t5_encode(T5Model& model, std::span<const std::uint32_t> ids, std::size_t steps);

// Feeds one token at the next position of the decoder (after t5_encode, at most `steps`
// times); gives the scores over the vocabulary.
Result<std::vector<float>> t5_decode_step(T5Model& model, std::uint32_t token);

// Frees the caches of both stacks: the next text starts from nothing.
void t5_empty_caches(T5Model& model);
// Whether no caches are held: after every line that ended or was cancelled.
bool t5_caches_empty(const T5Model& model);

}  // namespace dubdesk
