/*
 * Fills a table of diarization function pointers from the shared speech library, and hands it out
 * only when all of them were found.
 */
#include "infer/sherpa_diarization.hpp"

#include "infer/sherpa_library.hpp"

namespace dubdesk {

Result<SherpaDiarizationApi> load_sherpa_diarization() {
  Result<void*> library = open_sherpa_library();
  if (!library) return Unexpected(library.error());
  void* const lib = *library;
  SherpaDiarizationApi api;
  // The chain stops at the first missing call. No further lookup then replaces the loader's error,
  // so the failure below reports the reason for that very call.
  const bool resolved =
      resolve_sherpa(lib, "SherpaOnnxCreateOfflineSpeakerDiarization", api.create) &&
      resolve_sherpa(lib, "SherpaOnnxOfflineSpeakerDiarizationProcess", api.process) &&
      resolve_sherpa(lib, "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments", api.num_segments) &&
      resolve_sherpa(lib, "SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime", api.sort_by_start_time) &&
      resolve_sherpa(lib, "SherpaOnnxOfflineSpeakerDiarizationDestroySegment", api.destroy_segments) &&
      resolve_sherpa(lib, "SherpaOnnxOfflineSpeakerDiarizationDestroyResult", api.destroy_result) &&
      resolve_sherpa(lib, "SherpaOnnxDestroyOfflineSpeakerDiarization", api.destroy);
  if (!resolved) return Unexpected(sherpa_loader_failure());
  return api;
}

}  // namespace dubdesk
