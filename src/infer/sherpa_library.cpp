/*
 * Loads the speech library from the executable's own folder and turns loader failures into
 * application errors.
 */
#include "infer/sherpa_library.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace dubdesk {
namespace {

AppError load_failure(std::string_view reason) {
  return error_internal(std::string("the diarization library did not load: ") + std::string(reason));
}

}  // namespace

AppError sherpa_loader_failure() {
  // dlerror clears the pending error as it returns it, so it is read once and directly after the
  // failed call.
  const char* reason = dlerror();
  return load_failure(reason != nullptr ? reason : "unknown reason");
}

Result<void*> open_sherpa_library() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Unexpected(load_failure(ec.message()));
  // An absolute path makes dlopen skip its search directories.
  const std::string path = (exe.parent_path() / kSherpaLibraryName).string();
  // Never closed: the library's own threads and static state live until the process ends.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Unexpected(sherpa_loader_failure());
  return library;
}

}  // namespace dubdesk
