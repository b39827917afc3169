#pragma once
// Loading the recogniser: a model path as the C string the shim takes, and the loaded
// context, owned by one value that frees it exactly once.
#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "infer/whisper_shim.hpp"

namespace dubdesk {

// A loaded recogniser context. Moving hands the context on; the value that holds it last
// frees it with the shim's free call. One thread uses it at a time.
class WhisperModel {
 public:
  WhisperModel(const WhisperShim& shim, whisper_context* ctx) : ctx_(ctx, Free{&shim}) {}

  whisper_context* context() const { return ctx_.get(); }
  const WhisperShim& shim() const { return *ctx_.get_deleter().shim; }

 private:
  struct Free {
    const WhisperShim* shim;
    void operator()(whisper_context* ctx) const { shim->free(ctx); }
  };
  std::unique_ptr<whisper_context, Free> ctx_;
};

// The path's bytes as a NUL-terminated string: a file path here is bytes and passes
// unchanged. "auto.modelPath" when the path holds a NUL.
Result<std::string> model_path_cstring(const std::filesystem::path& path);

// The model at the path: "auto.modelPath" as above, "auto.modelLoad" when the file is
// missing, unreadable or not a model.
Result<WhisperModel> load_whisper_model(const WhisperShim& shim, const std::filesystem::path& path);

}  // namespace dubdesk
