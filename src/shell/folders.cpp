#include "shell/folders.hpp"

#include <cstdlib>

namespace dubdesk {

std::filesystem::path user_runtime_folder(const std::filesystem::path& data_folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG ignores a relative value.
  if (runtime == nullptr || runtime[0] != '/') return data_folder;
  return runtime;
}

}  // namespace dubdesk
