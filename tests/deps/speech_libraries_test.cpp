// The speech libraries are the pinned versions, and ggml's CPU code runs on this machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <onnxruntime_c_api.h>

#include "ggml-cpu.h"
#include "ggml.h"
#include "whisper.h"

namespace {

TEST(SpeechLibraries, AreThePinnedVersions) {
  const OrtApiBase* ort = OrtGetApiBase();
  ASSERT_NE(ort, nullptr);
  struct Case {
    const char* library;
    std::string actual;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"whisper.cpp", whisper_version(), "1.9.1"},
      {"ggml", ggml_version(), "0.15.1"},
      {"ONNX Runtime", ort->GetVersionString(), "1.29.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.library;
  }
  // The headers we compile against describe the library we load.
  EXPECT_NE(ort->GetApi(ORT_API_VERSION), nullptr);
}

// A matrix product through ggml's vector kernels, checked against a plain loop.
TEST(SpeechLibraries, GgmlComputesOnThisProcessor) {
  constexpr int k = 64, m = 5, n = 3;
  ggml_init_params params{16 * 1024 * 1024, nullptr, false};
  ggml_context* ctx = ggml_init(params);
  ASSERT_NE(ctx, nullptr);
  ggml_tensor* a = ggml_new_tensor_2d(ctx, GGML_TYPE_F32, k, m);
  ggml_tensor* b = ggml_new_tensor_2d(ctx, GGML_TYPE_F32, k, n);
  auto* av = static_cast<float*>(a->data);
  auto* bv = static_cast<float*>(b->data);
  for (int i = 0; i < k * m; ++i) av[i] = static_cast<float>((i % 7) - 3) * 0.5f;
  for (int i = 0; i < k * n; ++i) bv[i] = static_cast<float>((i % 5) - 2) * 0.25f;
  ggml_tensor* c = ggml_mul_mat(ctx, a, b);  // m × n
  ggml_cgraph* graph = ggml_new_graph(ctx);
  ggml_build_forward_expand(graph, c);
  ASSERT_EQ(ggml_graph_compute_with_ctx(ctx, graph, 2), GGML_STATUS_SUCCESS);
  const auto* cv = static_cast<const float*>(c->data);
  for (int col = 0; col < n; ++col) {
    for (int row = 0; row < m; ++row) {
      double want = 0;
      for (int i = 0; i < k; ++i) want += double(av[row * k + i]) * bv[col * k + i];
      EXPECT_FLOAT_EQ(cv[col * m + row], static_cast<float>(want)) << row << "," << col;
    }
  }
  ggml_free(ctx);
}

}  // namespace
