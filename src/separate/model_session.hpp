#pragma once
// Opening a separation model with ONNX Runtime.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "infer/onnx_session.hpp"

namespace dubdesk {

struct ModelSession {
  OnnxSession session;
  // The size the first input declares at the asked dimension, when it is fixed.
  std::optional<std::int64_t> size;
};

// With every graph optimisation and one intra-op thread per processor this process may
// run on (4 when that count cannot be read). "auto.modelLoad" ("file", "detail") with the
// runtime's text when the file does not open as a session, with "no tensor input" when
// its first input is missing or no tensor.
Result<ModelSession> open_model_session(const std::filesystem::path& file, std::size_t dimension);

// "auto.modelLoad" for the file with the detail.
AppError error_model_load(const std::filesystem::path& file, std::string detail);

}  // namespace dubdesk
