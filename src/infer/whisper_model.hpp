#pragma once
// Loading the recogniser: a model path as the C string the shim takes, and the loaded
// context, owned by one value that frees it exactly once.
#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "infer/whisper_shim.hpp"

namespace dubdesk {

// A loaded recogniser context and the thread count of every call on it, chosen at the load
// (the library keeps one pool of workers per context, for that count). Moving hands the
// context on; the value that holds it last frees it with the shim's free call. One thread
// uses it at a time.
class WhisperModel {
 public:
  WhisperModel(const WhisperShim& shim, whisper_context* ctx, int threads)
      : ctx_(ctx, Free{&shim}), threads_(threads) {}

  whisper_context* context() const { return ctx_.get(); }
  const WhisperShim& shim() const { return *ctx_.get_deleter().shim; }
  int threads() const { return threads_; }

 private:
  struct Free {
    const WhisperShim* shim;
    void operator()(whisper_context* ctx) const { shim->free(ctx); }
  };
  std::unique_ptr<whisper_context, Free> ctx_;
  int threads_;
};

// The path's bytes as a NUL-terminated string: a file path here is bytes and passes
// unchanged. "auto.modelPath" when the path holds a NUL.
Result<std::string> model_path_cstring(const std::filesystem::path& path);

// The model at the path, with run_threads() threads: "auto.modelPath" as above,
// "auto.modelLoad" when the file is missing, unreadable or not a model.
Result<WhisperModel> load_whisper_model(const WhisperShim& shim, const std::filesystem::path& path);

}  // namespace dubdesk
