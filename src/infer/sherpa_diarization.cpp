#include "infer/sherpa_diarization.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace dubdesk {
namespace {

AppError load_failure(std::string_view reason) {
  return error_internal(std::string("the diarization library did not load: ") + std::string(reason));
}

AppError loader_failure() {
  const char* reason = dlerror();
  return load_failure(reason != nullptr ? reason : "unknown reason");
}

template <class Fn>
bool resolve(void* library, const char* name, Fn& into) {
  into = reinterpret_cast<Fn>(dlsym(library, name));
  return into != nullptr;
}

}  // namespace

Result<SherpaDiarizationApi> load_sherpa_diarization() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Unexpected(load_failure(ec.message()));
  const std::string path = (exe.parent_path() / kSherpaLibraryName).string();

  // Never closed: the library's own threads and static state live until the process ends.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Unexpected(loader_failure());

  SherpaDiarizationApi api;
  const bool resolved =
      resolve(library, "SherpaOnnxCreateOfflineSpeakerDiarization", api.create) &&
      resolve(library, "SherpaOnnxOfflineSpeakerDiarizationProcess", api.process) &&
      resolve(library, "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments", api.num_segments) &&
      resolve(library, "SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime",
              api.sort_by_start_time) &&
      resolve(library, "SherpaOnnxOfflineSpeakerDiarizationDestroySegment", api.destroy_segments) &&
      resolve(library, "SherpaOnnxOfflineSpeakerDiarizationDestroyResult", api.destroy_result) &&
      resolve(library, "SherpaOnnxDestroyOfflineSpeakerDiarization", api.destroy);
  if (!resolved) return Unexpected(loader_failure());
  return api;
}

}  // namespace dubdesk
