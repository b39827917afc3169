/*
 * Turns a JSON object into a T5Config by walking a table of keys. Each row pairs a key with the
 * function that reads its value into one member, and the first failure ends the parse as an error.
 * Absent optional keys leave the member's default in place. The feed-forward text is checked while
 * parsing and interpreted later by gated and activation.
 */
#include "auto/translate/t5_config.hpp"

#include <array>

#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {
namespace {

struct Key {
  std::string_view name;
  Read<void> (*read)(T5Config& config, const Json& value);
  bool required;
};

// The member is a template argument, so each instance is a plain function with the signature that
// Key::read needs; the three templates below work alike.
template <auto Member>
Read<void> u32(T5Config& config, const Json& value) {
  return assign(config.*Member, read_u32(value));
}
template <auto Member>
Read<void> optional_u32(T5Config& config, const Json& value) {
  return assign_optional(config.*Member, value, read_u32);
}
template <auto Member>
Read<void> f64(T5Config& config, const Json& value) {
  return assign(config.*Member, read_f64(value));
}
template <auto Member>
Read<void> boolean(T5Config& config, const Json& value) {
  return assign(config.*Member, read_bool(value));
}

constexpr std::array<std::string_view, 6> kActivations = {"relu", "gelu", "gelu_new", "gelu_pytorch_tanh",
                                                          "silu", "swish"};

// "gated-gelu" gives "gelu" and "relu" stays as it is. The result points into proj, whose text
// must outlive it.
std::string_view activation_name(std::string_view proj) {
  return proj.starts_with("gated-") ? proj.substr(6) : proj;
}

Read<void> feed_forward(T5Config& config, const Json& value) {
  auto text = read_text(value);
  if (!text) return tl::unexpected(std::move(text.error()));
  const std::string_view name = activation_name(*text);
  for (std::string_view known : kActivations) {
    if (name == known) {
      // The whole text is stored, prefix included, since gated() looks for it there. name points
      // into that text and must not be used after the move.
      config.feed_forward_proj = std::move(*text);
      return {};
    }
  }
  return unknown_variant(*text, kActivations);
}

// Row order decides which fault is reported when there are several: a missing vocab_size comes
// before a mistyped d_model. The array size must match the rows, as a spare slot would hold an
// empty name and a null reader.
const std::array<Key, 20> kKeys = {{
    {"vocab_size", u32<&T5Config::vocab_size>, true},
    {"d_model", u32<&T5Config::d_model>, true},
    {"d_kv", u32<&T5Config::d_kv>, true},
    {"d_ff", u32<&T5Config::d_ff>, true},
    {"num_layers", u32<&T5Config::num_layers>, true},
    {"num_decoder_layers", optional_u32<&T5Config::num_decoder_layers>, false},
    {"num_heads", u32<&T5Config::num_heads>, true},
    {"relative_attention_num_buckets", u32<&T5Config::relative_attention_num_buckets>, true},
    {"relative_attention_max_distance", u32<&T5Config::relative_attention_max_distance>, false},
    {"dropout_rate", f64<&T5Config::dropout_rate>, true},
    {"layer_norm_epsilon", f64<&T5Config::layer_norm_epsilon>, true},
    {"initializer_factor", f64<&T5Config::initializer_factor>, true},
    {"feed_forward_proj", feed_forward, false},
    {"tie_word_embeddings", boolean<&T5Config::tie_word_embeddings>, false},
    {"is_decoder", boolean<&T5Config::is_decoder>, false},
    {"is_encoder_decoder", boolean<&T5Config::is_encoder_decoder>, true},
    {"use_cache", boolean<&T5Config::use_cache>, false},
    {"pad_token_id", u32<&T5Config::pad_token_id>, true},
    {"eos_token_id", u32<&T5Config::eos_token_id>, true},
    {"decoder_start_token_id", optional_u32<&T5Config::decoder_start_token_id>, false},
}};

AppError config_error(const JsonError& failure) {
  return error_new(ErrorCode::AutoTranslate).with_detail(failure);
}

}  // namespace

bool T5Config::gated() const { return feed_forward_proj.starts_with("gated-"); }

// "gelu" alone gives Gelu, while "gated-gelu", "gelu_new" and "gelu_pytorch_tanh" reach the last
// line and give GeluTanh. That line also catches unknown names, so an activation added to
// kActivations needs its own case here unless it is a tanh GELU.
T5Activation T5Config::activation() const {
  const std::string_view name = activation_name(feed_forward_proj);
  if (name == "relu") return T5Activation::Relu;
  if (name == "silu" || name == "swish") return T5Activation::Silu;
  if (name == "gelu" && !gated()) return T5Activation::Gelu;
  return T5Activation::GeluTanh;
}

Result<T5Config> parse_t5_config(std::string_view bytes) {
  auto value = json_parse(bytes);
  if (!value) return Unexpected(config_error(value.error()));
  // Valid JSON of another kind, such as an array, is refused here before any key is looked up.
  if (!value->is_object()) return Unexpected(config_error(invalid_type(*value, "struct T5Config").value()));
  T5Config config;
  for (const Key& key : kKeys) {
    const auto found = value->find(std::string(key.name));
    if (found == value->end()) {
      if (key.required) return Unexpected(config_error(missing_field(key.name).value()));
      // The default stays: without relative_attention_max_distance, for example, the value is 128.
      continue;
    }
    if (auto read = key.read(config, *found); !read) return Unexpected(config_error(read.error()));
  }
  return config;
}

}  // namespace dubdesk
