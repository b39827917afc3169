#pragma once
// The translation model's configuration document: the T5 sizes, norms and token ids the
// model is built from and decoded with. Keys beyond these are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

enum class T5Activation { Relu, Gelu, GeluTanh, Silu };

struct T5Config {
  std::uint32_t vocab_size = 0;
  std::uint32_t d_model = 0;
  std::uint32_t d_kv = 0;
  std::uint32_t d_ff = 0;
  std::uint32_t num_layers = 0;
  std::optional<std::uint32_t> num_decoder_layers;
  std::uint32_t num_heads = 0;
  std::uint32_t relative_attention_num_buckets = 0;
  std::uint32_t relative_attention_max_distance = 128;
  double dropout_rate = 0;
  double layer_norm_epsilon = 0;
  double initializer_factor = 0;
  std::string feed_forward_proj = "gelu";
  bool tie_word_embeddings = true;
  bool is_decoder = false;
  bool is_encoder_decoder = false;
  bool use_cache = true;
  std::uint32_t pad_token_id = 0;
  std::uint32_t eos_token_id = 0;
  std::optional<std::uint32_t> decoder_start_token_id;

  std::uint32_t decoder_layers() const { return num_decoder_layers.value_or(num_layers); }
  std::uint32_t start_token() const { return decoder_start_token_id.value_or(pad_token_id); }
  // "gated-<activation>" gates the feed-forward; its GELU is the tanh form.
  bool gated() const;
  T5Activation activation() const;
};

// One JSON object (blanks may follow it, nothing else); "auto.translate" with the reader's
// message as "detail" for malformed JSON, a missing required key (named), a wrong type or
// an unknown activation.
Result<T5Config> parse_t5_config(std::string_view bytes);

}  // namespace dubdesk
