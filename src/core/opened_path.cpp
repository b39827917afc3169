/*
 * Opens a path, or takes an already open descriptor, and pairs it with the /proc name built from
 * its number.
 */
#include "core/opened_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace dubdesk {

SysResult<OpenedPath> OpenedPath::open(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC | flags));
  if (!fd) return tl::unexpected(std::error_code(errno, std::system_category()));
  return of(std::move(fd));
}

OpenedPath OpenedPath::of(UniqueFd fd) {
  // Built before the move below, while fd still holds the number.
  std::filesystem::path named =
      "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd.get());
  return OpenedPath(std::move(fd), std::move(named));
}

}  // namespace dubdesk
