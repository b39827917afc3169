#pragma once
// The T5 model's tensors and caches as the tensor library holds them (t5_load.cpp reads
// them through t5_gguf.cpp, t5_run.cpp runs them).
#include <cstddef>
#include <memory>
#include <vector>

#include "auto/translate/t5_config.hpp"
#include "ggml-cpu.h"
#include "ggml.h"

namespace dubdesk {

struct GgmlFree {
  void operator()(ggml_context* context) const noexcept { ggml_free(context); }
};
using GgmlContextPtr = std::unique_ptr<ggml_context, GgmlFree>;

struct GgmlPoolFree {
  void operator()(ggml_threadpool* pool) const noexcept { ggml_threadpool_free(pool); }
};
using GgmlPoolPtr = std::unique_ptr<ggml_threadpool, GgmlPoolFree>;

struct T5Attention {
  ggml_tensor* q = nullptr;
  ggml_tensor* k = nullptr;
  ggml_tensor* v = nullptr;
  ggml_tensor* o = nullptr;
};

// wi alone when plain, wi_0 (through the activation) and wi_1 when gated.
struct T5FeedForward {
  ggml_tensor* wi = nullptr;
  ggml_tensor* wi_0 = nullptr;
  ggml_tensor* wi_1 = nullptr;
  ggml_tensor* wo = nullptr;
};

struct T5Block {
  ggml_tensor* self_norm = nullptr;
  T5Attention self;
  ggml_tensor* cross_norm = nullptr;  // decoder only
  T5Attention cross;                  // decoder only
  ggml_tensor* ff_norm = nullptr;
  T5FeedForward ff;
};

struct T5Model {
  T5Config config;
  GgmlContextPtr weights;  // every tensor of the file
  GgmlContextPtr norms;    // the norm weights as F32, whatever type the file gave them
  ggml_tensor* shared = nullptr;
  ggml_tensor* lm_head = nullptr;  // none when tied: the shared embedding projects
  ggml_tensor* encoder_bias = nullptr;  // [heads, buckets], block 0's, for every layer
  ggml_tensor* decoder_bias = nullptr;
  std::vector<T5Block> encoder, decoder;
  ggml_tensor* encoder_norm = nullptr;
  ggml_tensor* decoder_norm = nullptr;
  int threads = 1;
  // The workers of every graph of the model, made on the first graph for `threads` (none
  // for one thread): a pool per graph would start threads for each decoded token.
  GgmlPoolPtr pool;
  int pool_threads = 0;

  // Per text: the cross-attention keys and values of every decoder layer, made once from the
  // encoder's output, and the self-attention keys and values of the positions fed so far.
  GgmlContextPtr cache;
  std::vector<ggml_tensor*> cross_k, cross_v, self_k, self_v;
  std::size_t position = 0;  // the decoder positions fed so far
  std::size_t capacity = 0;  // the positions the self-attention caches hold
};

}  // namespace dubdesk
