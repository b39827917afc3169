/*
 * Turns a model path into a C string, loads the context through the shim and hands it to the
 * WhisperModel that will free it.
 */
#include "infer/whisper_model.hpp"

#include "infer/inference_threads.hpp"

namespace dubdesk {

Result<std::string> model_path_cstring(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // c_str() would end at the NUL, so the shim would open a different, shorter path.
  if (bytes.find('\0') != std::string::npos) return Unexpected(error_new(ErrorCode::AutoModelPath));
  return bytes;
}

Result<WhisperModel> load_whisper_model(const WhisperShim& shim, const std::filesystem::path& path) {
  auto text = model_path_cstring(path);
  if (!text) return Unexpected(std::move(text).error());
  whisper_context* ctx = shim.load_model(text->c_str());
  if (ctx == nullptr) return Unexpected(error_new(ErrorCode::AutoModelLoad));
  return WhisperModel(shim, ctx, run_threads(kThreadsForLargeGraphs));
}

}  // namespace dubdesk
