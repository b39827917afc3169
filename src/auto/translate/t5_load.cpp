// Reading the translator's GGUF file and checking every tensor against the configuration
// before the model is built: a file made for another configuration, or holding a type the
// model does not run, must be refused with its tensor named rather than run.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "auto/translate/t5_gguf.hpp"
#include "auto/translate/t5_model.hpp"
#include "auto/translate/t5_tensors.hpp"
#include "infer/inference_threads.hpp"

namespace dubdesk {
namespace {

AppError model_error(std::string detail) {
  return error_new(ErrorCode::AutoTranslate).with_detail(detail);
}

// Sizes are written innermost first, as ggml stores them: 512 and 32128 give "512 x 32128".
std::string shape_text(const std::int64_t* ne, int dims) {
  std::string text;
  for (int i = 0; i < dims; ++i) text += (i ? " x " : "") + std::to_string(ne[i]);
  return text;
}

bool runnable_type(ggml_type type) {
  return type == GGML_TYPE_F32 || type == GGML_TYPE_F16 || type == GGML_TYPE_Q8_0 || type == GGML_TYPE_Q4_K;
}

// Looks up tensors and remembers the first fault. After one, get returns null without looking
// further, so a caller can ask for everything in a row and test fault() once at the end. It refers
// to the weights without owning them.
class TensorCheck {
 public:
  explicit TensorCheck(const GgufTensors& weights) : weights_(weights) {}

  // The named tensor if it has exactly these sizes (innermost first) and a type the model
  // runs; otherwise none, and the first fault is kept.
  ggml_tensor* get(const std::string& name, std::array<std::int64_t, 2> sizes, int dims = 2) {
    if (fault_) return nullptr;
    const auto found = weights_.by_name.find(name);
    if (found == weights_.by_name.end()) {
      fault_ = "tensor `" + name + "` is missing";
      return nullptr;
    }
    ggml_tensor* tensor = found->second;
    // With dims of 1 the second size is ignored and 1 is expected in its place.
    const std::int64_t expected[4] = {sizes[0], dims == 2 ? sizes[1] : 1, 1, 1};
    // ggml_n_dims leaves out trailing sizes of 1, so a matrix whose second size is 1 counts as one
    // dimension and still passes when two are asked for.
    if (ggml_n_dims(tensor) > dims || !std::equal(expected, expected + 4, tensor->ne)) {
      fault_ = "tensor `" + name + "` has the shape " + shape_text(tensor->ne, ggml_n_dims(tensor)) +
               ", expected " + shape_text(expected, dims);
      return nullptr;
    }
    if (!runnable_type(tensor->type)) {
      fault_ = "tensor `" + name + "` has the type " + ggml_type_name(tensor->type) +
               ", expected f32, f16, q8_0 or q4_K";
      return nullptr;
    }
    return tensor;
  }
  bool has(const std::string& name) const { return weights_.by_name.contains(name); }
  const std::optional<std::string>& fault() const { return fault_; }

 private:
  const GgufTensors& weights_;
  std::optional<std::string> fault_;
};

// A norm weight as F32 in the model's own context.
ggml_tensor* norm_copy(ggml_context* norms, const ggml_tensor* source) {
  // Null passes through, so the result of TensorCheck::get can be handed over directly and a fault
  // waits for the final check.
  if (source == nullptr) return nullptr;
  ggml_tensor* copy = ggml_new_tensor_1d(norms, GGML_TYPE_F32, source->ne[0]);
  if (source->type == GGML_TYPE_F32) {
    std::memcpy(copy->data, source->data, ggml_nbytes(copy));
  } else {
    // Other types are expanded through ggml's own converter. It takes the row as a whole, which
    // works for quantised types because read_gguf refuses rows that do not fill their blocks.
    ggml_get_type_traits(source->type)->to_float(source->data, static_cast<float*>(copy->data), source->ne[0]);
  }
  return copy;
}

// q, k and v lead from d_model to inner and o leads back, hence its swapped sizes. The two need
// not be equal, as inner is the number of heads times d_kv.
T5Attention attention(TensorCheck& check, const std::string& prefix, std::int64_t d_model, std::int64_t inner) {
  T5Attention a;
  a.q = check.get(prefix + "q.weight", {d_model, inner});
  a.k = check.get(prefix + "k.weight", {d_model, inner});
  a.v = check.get(prefix + "v.weight", {d_model, inner});
  a.o = check.get(prefix + "o.weight", {inner, d_model});
  return a;
}

T5FeedForward feed_forward(TensorCheck& check, const std::string& prefix, const T5Config& config) {
  T5FeedForward f;
  // The gated form has two input matrices and the plain form one. Only the names of the configured
  // form are asked for, so a file made for the other form fails as having a missing tensor.
  if (config.gated()) {
    f.wi_0 = check.get(prefix + "wi_0.weight", {config.d_model, config.d_ff});
    f.wi_1 = check.get(prefix + "wi_1.weight", {config.d_model, config.d_ff});
  } else {
    f.wi = check.get(prefix + "wi.weight", {config.d_model, config.d_ff});
  }
  f.wo = check.get(prefix + "wo.weight", {config.d_ff, config.d_model});
  return f;
}

// Collects the blocks of one stack by their tensor names. The feed-forward is layer 1 in the
// encoder but layer 2 in the decoder, where cross-attention takes layer 1, as in
// "decoder.block.3.layer.2.DenseReluDense.wo.weight". Each encoder block copies two norms and each
// decoder block three; load_t5_model sizes the norms context by those numbers.
std::vector<T5Block> stack(TensorCheck& check, ggml_context* norms, const T5Config& config, bool decoder) {
  const std::int64_t d_model = config.d_model;
  // Widened before the multiplication, so the product of two 32-bit sizes does not wrap.
  const std::int64_t inner = std::int64_t{config.num_heads} * config.d_kv;
  const std::uint32_t count = decoder ? config.decoder_layers() : config.num_layers;
  std::vector<T5Block> blocks(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string base = std::string(decoder ? "decoder" : "encoder") + ".block." + std::to_string(i) + ".layer.";
    T5Block& block = blocks[i];
    block.self_norm = norm_copy(norms, check.get(base + "0.layer_norm.weight", {d_model, 1}, 1));
    block.self = attention(check, base + "0.SelfAttention.", d_model, inner);
    std::string ff = base + "1.";
    if (decoder) {
      block.cross_norm = norm_copy(norms, check.get(base + "1.layer_norm.weight", {d_model, 1}, 1));
      block.cross = attention(check, base + "1.EncDecAttention.", d_model, inner);
      ff = base + "2.";
    }
    block.ff_norm = norm_copy(norms, check.get(ff + "layer_norm.weight", {d_model, 1}, 1));
    block.ff = feed_forward(check, ff + "DenseReluDense.", config);
  }
  return blocks;
}

// Runs before the file is opened, so an unusable configuration fails without reading any weights.
// decoder_layers() is checked on its own because an explicit num_decoder_layers of 0 would not
// fall back to num_layers.
Status check_sizes(const T5Config& config) {
  if (!config.is_encoder_decoder) {
    return Unexpected(model_error("the configuration describes no encoder-decoder (`is_encoder_decoder` is false)"));
  }
  for (std::uint32_t size : {config.vocab_size, config.d_model, config.d_kv, config.d_ff, config.num_layers,
                             config.decoder_layers(), config.num_heads, config.relative_attention_num_buckets}) {
    if (size == 0) return Unexpected(model_error("the configuration gives a size of 0"));
  }
  return {};
}

}  // namespace

void T5ModelFree::operator()(T5Model* model) const noexcept { delete model; }

Result<T5ModelPtr> load_t5_model(const std::filesystem::path& weights, const T5Config& config) {
  if (auto sizes = check_sizes(config); !sizes) return Unexpected(sizes.error());
  auto read = read_gguf(weights);
  if (!read) return Unexpected(read.error());
  T5ModelPtr model(new T5Model);
  model->config = config;
  // The model now owns the tensors' memory. Only the context is moved: read->by_name still points
  // into it and serves the lookups below.
  model->weights = std::move(read->context);
  // Two norms for each encoder block, three for each decoder block and one final norm for each
  // stack: 12 and 12 layers give 24 + 36 + 2 = 62. The context below is sized for exactly this
  // many, so copying another norm means raising the count.
  const std::size_t norm_count = config.num_layers * 2 + config.decoder_layers() * 3 + 2;
  model->norms.reset(ggml_init(ggml_init_params{
      norm_count * (ggml_tensor_overhead() + GGML_PAD(config.d_model * sizeof(float), GGML_MEM_ALIGN)), nullptr, false}));
  if (!model->norms) return Unexpected(model_error("cannot allocate the norm weights"));

  TensorCheck check(*read);
  const std::int64_t d_model = config.d_model;
  // The embedding may be stored under either name. If both are absent, the fault names the
  // decoder's.
  const std::string shared = check.has("shared.weight") ? "shared.weight" : "decoder.embed_tokens.weight";
  model->shared = check.get(shared, {d_model, config.vocab_size});
  // With tied embeddings no separate output matrix is asked for, and one present in the file is
  // not checked.
  if (!config.tie_word_embeddings) model->lm_head = check.get("lm_head.weight", {d_model, config.vocab_size});
  // Heads come first because ggml puts the innermost size first. Only block 0 of each stack is
  // asked for a bias table.
  const std::array<std::int64_t, 2> bias = {config.num_heads, config.relative_attention_num_buckets};
  model->encoder_bias = check.get("encoder.block.0.layer.0.SelfAttention.relative_attention_bias.weight", bias);
  model->decoder_bias = check.get("decoder.block.0.layer.0.SelfAttention.relative_attention_bias.weight", bias);
  model->encoder = stack(check, model->norms.get(), config, false);
  model->decoder = stack(check, model->norms.get(), config, true);
  model->encoder_norm = norm_copy(model->norms.get(), check.get("encoder.final_layer_norm.weight", {d_model, 1}, 1));
  model->decoder_norm = norm_copy(model->norms.get(), check.get("decoder.final_layer_norm.weight", {d_model, 1}, 1));
  // This one test covers every lookup above and must come before the model is returned, since
  // after a fault the remaining tensors are null. Returning here also frees the model with its
  // contexts.
  if (check.fault()) return Unexpected(model_error(*check.fault()));
  model->threads = run_threads(kThreadsForLargeGraphs);
  return model;
}

}  // namespace dubdesk
