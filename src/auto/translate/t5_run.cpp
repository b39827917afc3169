// The T5 forward pass: RMS norms without mean or bias, attention without 1/sqrt(d) scaling
// whose relative position bias comes from block 0 of each stack (bidirectional buckets in
// the encoder, causal in the decoder), cross-attention over keys and values made once per
// text, and the tied projection scaled by d_model^-0.5.
#include <cmath>
#include <cstring>
#include <string>

#include "auto/translate/t5_model.hpp"
#include "auto/translate/t5_tensors.hpp"
#include "ggml-cpu.h"

namespace dubdesk {
namespace {

constexpr std::size_t kGraphSize = 16384;

AppError run_error(std::string detail) { return error_new(ErrorCode::AutoTranslate).with_detail(detail); }

// Maps the distance from query to key to a row of the bias table: small distances get a bucket
// each, larger ones share buckets that widen logarithmically. With 32 buckets, a maximum distance
// of 128 and both directions, each side has 16 buckets, 8 of them exact: -3 gives 3, +3 gives 16 +
// 3 = 19, and +20 gives 16 + 8 + 2 = 26, since log(20/8) / log(128/8) * 8 is about 2.6.
std::int32_t relative_bucket(std::int64_t relative, bool bidirectional, const T5Config& config) {
  std::int64_t buckets = config.relative_attention_num_buckets;
  std::int32_t bucket = 0;
  if (bidirectional) {
    buckets /= 2;
    if (relative > 0) bucket += static_cast<std::int32_t>(buckets);
    relative = relative < 0 ? -relative : relative;
  } else {
    // Looking back only, the distance is counted backwards from the query, and a key after it
    // falls into bucket 0 with the query itself.
    relative = relative < 0 ? -relative : 0;
  }
  const std::int64_t exact = buckets / 2;
  // With a single bucket exact is 0, and this return keeps the division and logarithm below from
  // ever seeing it.
  if (relative < exact || exact == 0) return bucket + static_cast<std::int32_t>(std::min(relative, buckets - 1));
  // The last bucket stands when the maximum distance does not exceed the exact range, where the
  // logarithm of their ratio would be zero or negative.
  std::int64_t large = buckets - 1;
  if (config.relative_attention_max_distance > exact) {
    // In single precision, as the model was trained.
    const float scaled = std::log(static_cast<float>(relative) / static_cast<float>(exact)) /
                         static_cast<float>(std::log(static_cast<double>(config.relative_attention_max_distance) / exact)) *
                         static_cast<float>(buckets - exact);
    // The cap holds distances at or beyond the maximum in the last bucket: in the example above
    // 128 scales to about 8, and 8 + 8 is held at 15.
    large = std::min<std::int64_t>(exact + static_cast<std::int64_t>(scaled), buckets - 1);
  }
  return bucket + static_cast<std::int32_t>(large);
}

// compute builds each graph twice, and in the first pass tensors have no memory, so the copy is
// skipped there and the same build code serves both. The source must hold as many bytes as the
// tensor.
void fill(ggml_tensor* tensor, const void* data) {
  if (tensor->data != nullptr) std::memcpy(tensor->data, data, ggml_nbytes(tensor));
}

// The bias of every head for queries at positions first.. over keys 0..keys-1:
// [keys, queries, heads].
ggml_tensor* position_bias(ggml_context* ctx, const T5Model& model, ggml_tensor* table, bool bidirectional,
                           std::int64_t first, std::int64_t queries, std::int64_t keys) {
  ggml_tensor* ids = ggml_new_tensor_1d(ctx, GGML_TYPE_I32, queries * keys);
  if (ids->data != nullptr) {
    auto* out = static_cast<std::int32_t*>(ids->data);
    for (std::int64_t q = 0; q < queries; ++q) {
      // The key index runs fastest, which gives the [keys, queries] order the reshape below relies
      // on. A decoder step at position 5 has one query and keys 0 to 5, so the distances run from
      // -5 to 0.
      for (std::int64_t k = 0; k < keys; ++k) *out++ = relative_bucket(k - (first + q), bidirectional, model.config);
    }
  }
  // The lookup gives [heads, queries * keys]; the transpose brings the heads last to match the
  // scores in attend, and the copy makes the rows contiguous for the reshape.
  ggml_tensor* rows = ggml_cont(ctx, ggml_transpose(ctx, ggml_get_rows(ctx, table, ids)));
  return ggml_reshape_3d(ctx, rows, keys, queries, model.config.num_heads);
}

// q [inner, queries], k and v [inner, keys] → [inner, queries].
ggml_tensor* attend(ggml_context* ctx, const T5Config& config, ggml_tensor* q, ggml_tensor* k, ggml_tensor* v,
                    ggml_tensor* bias) {
  const std::int64_t d_kv = config.d_kv, heads = config.num_heads;
  const std::int64_t queries = q->ne[1], keys = k->ne[1];
  // Splits inner into heads and moves them to the third dimension, so the matrix product below
  // runs for each head on its own. No mask is applied: the encoder attends to the whole text, and
  // a decoder step is given only the keys up to its own position.
  ggml_tensor* qh = ggml_permute(ctx, ggml_reshape_3d(ctx, ggml_cont(ctx, q), d_kv, heads, queries), 0, 2, 1, 3);
  ggml_tensor* kh = ggml_permute(ctx, ggml_reshape_3d(ctx, ggml_cont(ctx, k), d_kv, heads, keys), 0, 2, 1, 3);
  ggml_tensor* scores = ggml_mul_mat(ctx, kh, qh);  // [keys, queries, heads]
  if (bias != nullptr) scores = ggml_add(ctx, scores, bias);
  ggml_tensor* weights = ggml_soft_max(ctx, scores);
  // Values are laid out as [keys, d_kv, heads], because ggml_mul_mat sums over the first dimension
  // of both operands and here that must be the keys.
  ggml_tensor* vh = ggml_cont(ctx, ggml_permute(ctx, ggml_reshape_3d(ctx, ggml_cont(ctx, v), d_kv, heads, keys), 1, 2, 0, 3));
  ggml_tensor* out = ggml_mul_mat(ctx, vh, weights);  // [d_kv, queries, heads]
  // The heads return beside d_kv before the reshape joins them to inner again; the permuted view
  // is not contiguous, so it is copied first.
  out = ggml_cont(ctx, ggml_permute(ctx, out, 0, 2, 1, 3));
  return ggml_reshape_2d(ctx, out, d_kv * heads, queries);
}

ggml_tensor* norm(ggml_context* ctx, const T5Config& config, ggml_tensor* x, ggml_tensor* weight) {
  return ggml_mul(ctx, ggml_rms_norm(ctx, x, static_cast<float>(config.layer_norm_epsilon)), weight);
}

ggml_tensor* activate(ggml_context* ctx, T5Activation activation, ggml_tensor* x) {
  switch (activation) {
    case T5Activation::Relu: return ggml_relu(ctx, x);
    case T5Activation::Gelu: return ggml_gelu_erf(ctx, x);
    case T5Activation::GeluTanh: return ggml_gelu(ctx, x);
    case T5Activation::Silu: return ggml_silu(ctx, x);
  }
  return x;
}

// Returns the layer's output without the residual, which the callers add to the input from before
// the norm.
ggml_tensor* feed_forward(ggml_context* ctx, const T5Config& config, const T5FeedForward& ff, ggml_tensor* h) {
  ggml_tensor* hidden = config.gated()
                            ? ggml_mul(ctx, activate(ctx, config.activation(), ggml_mul_mat(ctx, ff.wi_0, h)),
                                       ggml_mul_mat(ctx, ff.wi_1, h))
                            : activate(ctx, config.activation(), ggml_mul_mat(ctx, ff.wi, h));
  return ggml_mul_mat(ctx, ff.wo, hidden);
}

// out lies in the memory of context, so it may be read only while this struct lives; values copies
// the floats out before the callers let it go.
struct Computed {
  GgmlContextPtr context;
  ggml_tensor* out = nullptr;
};

// The model's pool for its thread count, made when first needed; null for one thread. Idle
// workers sleep rather than poll between graphs, where they would hold processors that
// others need.
ggml_threadpool* pool_for(T5Model& model) {
  if (model.threads <= 1) return nullptr;
  if (!model.pool || model.pool_threads != model.threads) {
    model.pool.reset();
    ggml_threadpool_params params = ggml_threadpool_params_default(model.threads);
    params.poll = 0;
    model.pool.reset(ggml_threadpool_new(&params));
    model.pool_threads = model.threads;
  }
  return model.pool.get();
}

// Builds the graph once without memory to learn its size, then again in a context that
// holds it, and runs it on the processor with the model's pool.
template <class Build>
Result<Computed> compute(T5Model& model, Build&& build) {
  const std::size_t meta = ggml_tensor_overhead() * kGraphSize + ggml_graph_overhead_custom(kGraphSize, false);
  std::size_t data = 0;
  {
    // In this context tensors get headers but no data, so the build costs only header memory while
    // ggml_nbytes still gives each size.
    GgmlContextPtr probe(ggml_init(ggml_init_params{meta, nullptr, true}));
    if (!probe) return Unexpected(run_error("cannot make a graph context"));
    build(probe.get(), ggml_new_graph_custom(probe.get(), kGraphSize, false));
    for (ggml_tensor* t = ggml_get_first_tensor(probe.get()); t != nullptr; t = ggml_get_next_tensor(probe.get(), t)) {
      // Views, among them reshapes, permutations and the results of ggml_cpy, own no memory and
      // would be counted twice.
      if (t->view_src == nullptr) data += GGML_PAD(ggml_nbytes(t), GGML_MEM_ALIGN);
    }
  }
  Computed computed;
  computed.context.reset(ggml_init(ggml_init_params{meta + data + GGML_MEM_ALIGN, nullptr, false}));
  if (!computed.context) return Unexpected(run_error("cannot allocate " + std::to_string(data) + " bytes for a graph"));
  ggml_cgraph* graph = ggml_new_graph_custom(computed.context.get(), kGraphSize, false);
  computed.out = build(computed.context.get(), graph);
  // Nodes that build has expanded itself, such as the cache writes, are already in the graph and
  // so stay ahead of those added here.
  ggml_build_forward_expand(graph, computed.out);
  ggml_cplan plan = ggml_graph_plan(graph, model.threads, pool_for(model));
  // The plan only borrows this buffer, so it has to live until the computation has ended.
  std::vector<std::uint8_t> work(plan.work_size);
  plan.work_data = work.data();
  if (const ggml_status status = ggml_graph_compute(graph, &plan); status != GGML_STATUS_SUCCESS) {
    return Unexpected(run_error(std::string("the graph failed: ") + ggml_status_to_string(status)));
  }
  // values reads the result as floats, so another type would be misread.
  if (computed.out->type != GGML_TYPE_F32) return Unexpected(run_error("the graph's result is not f32"));
  return computed;
}

std::vector<float> values(const ggml_tensor* tensor) {
  const auto* begin = static_cast<const float*>(tensor->data);
  return std::vector<float>(begin, begin + ggml_nelements(tensor));
}

Status make_caches(T5Model& model, std::size_t source_length, std::size_t steps) {
  const std::size_t layers = model.decoder.size();
  const std::size_t inner = std::size_t{model.config.num_heads} * model.config.d_kv;
  // Four tensors per layer, each with its header and alignment, and keys and values for both
  // lengths. Two layers with inner 512, 10 source ids and 20 steps need 2 * 2 * 512 * 30 * 4 =
  // 245760 bytes of data.
  const std::size_t bytes = layers * 4 * (ggml_tensor_overhead() + GGML_MEM_ALIGN) +
                            layers * 2 * inner * (source_length + steps) * sizeof(float);
  model.cache.reset(ggml_init(ggml_init_params{bytes, nullptr, false}));
  if (!model.cache) return Unexpected(run_error("cannot allocate the caches"));
  for (std::size_t l = 0; l < layers; ++l) {
    // Appending relies on the lists being empty, so that index l is the layer; t5_encode empties
    // them before this call.
    model.cross_k.push_back(ggml_new_tensor_2d(model.cache.get(), GGML_TYPE_F32, inner, source_length));
    model.cross_v.push_back(ggml_new_tensor_2d(model.cache.get(), GGML_TYPE_F32, inner, source_length));
    model.self_k.push_back(ggml_new_tensor_2d(model.cache.get(), GGML_TYPE_F32, inner, steps));
    model.self_v.push_back(ggml_new_tensor_2d(model.cache.get(), GGML_TYPE_F32, inner, steps));
  }
  model.capacity = steps;
  model.position = 0;
  return {};
}

}  // namespace

Result<std::vector<float>> t5_encode(T5Model& model, std::span<const std::uint32_t> ids, std::size_t steps) {
  // Emptying first means that a refused text leaves no caches of the one before, on which
  // t5_decode_step could go on.
  t5_empty_caches(model);
  const T5Config& config = model.config;
  if (ids.empty()) return Unexpected(run_error("no tokens to encode"));
  for (std::uint32_t id : ids) {
    if (id >= config.vocab_size) return Unexpected(run_error("token " + std::to_string(id) + " is beyond the vocabulary"));
  }
  if (auto made = make_caches(model, ids.size(), steps); !made) return Unexpected(made.error());
  const auto n = static_cast<std::int64_t>(ids.size());
  auto build = [&](ggml_context* ctx, ggml_cgraph* graph) {
    ggml_tensor* tokens = ggml_new_tensor_1d(ctx, GGML_TYPE_I32, n);
    fill(tokens, ids.data());
    ggml_tensor* bias = position_bias(ctx, model, model.encoder_bias, true, 0, n, n);
    ggml_tensor* x = ggml_get_rows(ctx, model.shared, tokens);
    for (const T5Block& block : model.encoder) {
      ggml_tensor* h = norm(ctx, config, x, block.self_norm);
      ggml_tensor* a = attend(ctx, config, ggml_mul_mat(ctx, block.self.q, h), ggml_mul_mat(ctx, block.self.k, h),
                              ggml_mul_mat(ctx, block.self.v, h), bias);
      x = ggml_add(ctx, x, ggml_mul_mat(ctx, block.self.o, a));
      x = ggml_add(ctx, x, feed_forward(ctx, config, block.ff, norm(ctx, config, x, block.ff_norm)));
    }
    ggml_tensor* out = norm(ctx, config, x, model.encoder_norm);
    for (std::size_t l = 0; l < model.decoder.size(); ++l) {
      const T5Attention& cross = model.decoder[l].cross;
      // The encoder's output does not depend on these copies, so without being expanded here they
      // would be left out of the graph and the caches never filled.
      ggml_build_forward_expand(graph, ggml_cpy(ctx, ggml_mul_mat(ctx, cross.k, out), model.cross_k[l]));
      ggml_build_forward_expand(graph, ggml_cpy(ctx, ggml_mul_mat(ctx, cross.v, out), model.cross_v[l]));
    }
    return out;
  };
  auto computed = compute(model, build);
  if (!computed) {
    // The caches may be partly written by now; with them gone, t5_decode_step refuses to run.
    t5_empty_caches(model);
    return Unexpected(computed.error());
  }
  return values(computed->out);
}

Result<std::vector<float>> t5_decode_step(T5Model& model, std::uint32_t token) {
  const T5Config& config = model.config;
  // Covers a call before t5_encode or after the caches were emptied, and a full cache, where the
  // write below would land past its end.
  if (!model.cache || model.position >= model.capacity) return Unexpected(run_error("the decoder has no room for another step"));
  if (token >= config.vocab_size) return Unexpected(run_error("token " + std::to_string(token) + " is beyond the vocabulary"));
  const auto position = static_cast<std::int64_t>(model.position);
  auto build = [&](ggml_context* ctx, ggml_cgraph* graph) {
    ggml_tensor* input = ggml_new_tensor_1d(ctx, GGML_TYPE_I32, 1);
    const auto id = static_cast<std::int32_t>(token);
    fill(input, &id);
    ggml_tensor* bias = position_bias(ctx, model, model.decoder_bias, false, position, 1, position + 1);
    ggml_tensor* x = ggml_get_rows(ctx, model.shared, input);
    for (std::size_t l = 0; l < model.decoder.size(); ++l) {
      const T5Block& block = model.decoder[l];
      ggml_tensor* h = norm(ctx, config, x, block.self_norm);
      ggml_tensor* k = ggml_mul_mat(ctx, block.self.k, h);
      ggml_tensor* v = ggml_mul_mat(ctx, block.self.v, h);
      ggml_tensor* keys = model.self_k[l];
      ggml_tensor* vals = model.self_v[l];
      // This position's key and value go into the caches before the attention reads them.
      ggml_build_forward_expand(graph, ggml_cpy(ctx, k, ggml_view_1d(ctx, keys, keys->ne[0], position * keys->nb[1])));
      ggml_build_forward_expand(graph, ggml_cpy(ctx, v, ggml_view_1d(ctx, vals, vals->ne[0], position * vals->nb[1])));
      // These views read the cache tensors directly and have no link to the copies in the graph,
      // so only the order of expansion puts the write first.
      ggml_tensor* past_k = ggml_view_2d(ctx, keys, keys->ne[0], position + 1, keys->nb[1], 0);
      ggml_tensor* past_v = ggml_view_2d(ctx, vals, vals->ne[0], position + 1, vals->nb[1], 0);
      ggml_tensor* a = attend(ctx, config, ggml_mul_mat(ctx, block.self.q, h), past_k, past_v, bias);
      x = ggml_add(ctx, x, ggml_mul_mat(ctx, block.self.o, a));
      h = norm(ctx, config, x, block.cross_norm);
      a = attend(ctx, config, ggml_mul_mat(ctx, block.cross.q, h), model.cross_k[l], model.cross_v[l], nullptr);
      x = ggml_add(ctx, x, ggml_mul_mat(ctx, block.cross.o, a));
      x = ggml_add(ctx, x, feed_forward(ctx, config, block.ff, norm(ctx, config, x, block.ff_norm)));
    }
    x = norm(ctx, config, x, model.decoder_norm);
    // Applied only when the shared embedding projects; with d_model 512 the factor is about 0.044.
    if (model.lm_head == nullptr) x = ggml_scale(ctx, x, 1.0f / std::sqrt(static_cast<float>(config.d_model)));
    return ggml_mul_mat(ctx, model.lm_head != nullptr ? model.lm_head : model.shared, x);
  };
  auto computed = compute(model, build);
  if (!computed) return Unexpected(computed.error());
  // Moves on only after success: a failed step keeps its position, and a repeat writes the same
  // cache slot again.
  ++model.position;
  return values(computed->out);
}

void t5_empty_caches(T5Model& model) {
  // The lists hold bare pointers into this context, so they are cleared together with it.
  model.cache.reset();
  model.cross_k.clear();
  model.cross_v.clear();
  model.self_k.clear();
  model.self_v.clear();
  model.position = model.capacity = 0;
}

bool t5_caches_empty(const T5Model& model) { return !model.cache && model.position == 0; }

}  // namespace dubdesk
