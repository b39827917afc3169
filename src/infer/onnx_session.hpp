#pragma once
// A model opened with ONNX Runtime, run on the processor: one environment for the whole
// process, a session per model, 32-bit float tensors in and out. Failures are the
// runtime's own texts; callers give them their error codes. In a build without the speech
// libraries every open fails.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace dubdesk {

// Whether this build carries ONNX Runtime.
bool onnx_runtime_built();

// A model's output as 32-bit floats, kept alive by the runtime's own value.
class OnnxTensor {
 public:
  struct Value;
  explicit OnnxTensor(std::unique_ptr<Value> value);
  OnnxTensor(OnnxTensor&&) noexcept;
  OnnxTensor& operator=(OnnxTensor&&) noexcept;
  ~OnnxTensor();
  std::span<const float> values() const;

 private:
  std::unique_ptr<Value> value_;
};

class OnnxSession {
 public:
  struct Model;
  // Full graph optimisation and `threads` intra-op threads, which sleep when idle.
  static tl::expected<OnnxSession, std::string> open(const std::filesystem::path& file,
                                                     int threads);
  OnnxSession(OnnxSession&&) noexcept;
  OnnxSession& operator=(OnnxSession&&) noexcept;
  ~OnnxSession();

  // The declared dimensions of the first input (a dynamic one below 1); none when the
  // model has no input or its first input is not a tensor.
  std::optional<std::vector<std::int64_t>> first_input_dims() const;
  bool has_output(std::string_view name) const;

  // Runs the model on one float tensor of the given shape and reads one output as floats.
  tl::expected<OnnxTensor, std::string> run(const char* input, std::span<const std::int64_t> shape,
                                            std::span<const float> values,
                                            const char* output) const;

 private:
  explicit OnnxSession(std::unique_ptr<Model> model);
  std::unique_ptr<Model> model_;
};

}  // namespace dubdesk
