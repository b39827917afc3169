/*
 * Fills a table of speaker-embedding function pointers from the shared speech library; callers get
 * either a complete table or an error.
 */
#include "infer/sherpa_embedding.hpp"

#include "infer/sherpa_library.hpp"

namespace dubdesk {

Result<SherpaEmbeddingApi> load_sherpa_embedding() {
  Result<void*> library = open_sherpa_library();
  if (!library) return Unexpected(library.error());
  void* const lib = *library;
  SherpaEmbeddingApi api;
  // Each lookup deduces its pointer type from the table's field, so name and field must match in
  // signature: nothing checks that. Evaluation ends at the first missing name, which keeps the
  // loader's error for the return below.
  const bool resolved =
      resolve_sherpa(lib, "SherpaOnnxCreateSpeakerEmbeddingExtractor", api.create) &&
      resolve_sherpa(lib, "SherpaOnnxSpeakerEmbeddingExtractorDim", api.dim) &&
      resolve_sherpa(lib, "SherpaOnnxSpeakerEmbeddingExtractorCreateStream", api.create_stream) &&
      resolve_sherpa(lib, "SherpaOnnxOnlineStreamAcceptWaveform", api.accept_waveform) &&
      resolve_sherpa(lib, "SherpaOnnxOnlineStreamInputFinished", api.input_finished) &&
      resolve_sherpa(lib, "SherpaOnnxSpeakerEmbeddingExtractorIsReady", api.is_ready) &&
      resolve_sherpa(lib, "SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding", api.compute) &&
      resolve_sherpa(lib, "SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding", api.destroy_embedding) &&
      resolve_sherpa(lib, "SherpaOnnxDestroyOnlineStream", api.destroy_stream) &&
      resolve_sherpa(lib, "SherpaOnnxDestroySpeakerEmbeddingExtractor", api.destroy);
  if (!resolved) return Unexpected(sherpa_loader_failure());
  return api;
}

}  // namespace dubdesk
