/*
 * Opens a model file as a session and reads the size its first input fixes, reporting failures as
 * one error that names the file.
 */
#include "separate/model_session.hpp"

#include <utility>

#include "infer/inference_threads.hpp"

namespace dubdesk {

AppError error_model_load(const std::filesystem::path& file, std::string detail) {
  return error_new(ErrorCode::AutoModelLoad).with_string("file", file.string()).with_detail(detail);
}

Result<ModelSession> open_model_session(const std::filesystem::path& file, std::size_t dimension) {
  auto session = OnnxSession::open(file, run_threads(kThreadsForLargeGraphs));
  if (!session) return Unexpected(error_model_load(file, session.error()));
  const auto dims = session->first_input_dims();
  if (!dims) return Unexpected(error_model_load(file, "no tensor input"));
  std::optional<std::int64_t> size;
  // A dynamic dimension is not positive in ONNX Runtime, so it gives no size, as does an input
  // with too few dimensions.
  if (dimension < dims->size() && (*dims)[dimension] > 0) size = (*dims)[dimension];
  return ModelSession{std::move(*session), size};
}

}  // namespace dubdesk
