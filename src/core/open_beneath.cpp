/*
 * Opens a path below a folder descriptor while refusing links, first with a single openat2 call
 * and, where that call is unavailable, by walking the path. The walk opens each piece relative to
 * the folder before it. Both routes return an empty descriptor on failure and leave the reason in
 * errno.
 */
#include "core/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace dubdesk {

UniqueFd open_beneath(int folder, std::string_view relative, int flags) {
  const std::string path(relative);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  long fd = 0;
  do {
    fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof(how));
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  // Kernels before 5.6, and sandboxes that filter the call, answer ENOSYS or EPERM.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    return open_beneath_stepwise(folder, relative, flags);
  }
  return UniqueFd(static_cast<int>(fd));
}

UniqueFd open_beneath_stepwise(int folder, std::string_view relative, int flags) {
  UniqueFd current;
  int at = folder;
  while (true) {
    const std::size_t slash = relative.find('/');
    const std::string piece(relative.substr(0, slash));
    // A leading, doubled or trailing slash yields an empty piece, so "a//b" and "a/" end here with
    // EINVAL.
    if (piece.empty() || piece == "." || piece == "..") {
      errno = EINVAL;
      return UniqueFd();
    }
    const bool last = slash == std::string_view::npos;
    const int piece_flags =
        last ? flags | O_CLOEXEC | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    UniqueFd next;
    do {
      next.reset(::openat(at, piece.c_str(), piece_flags));
    } while (!next && errno == EINTR);
    if (!next || last) return next;
    // The previous folder may be let go only now, after the next piece was opened relative to it;
    // the caller's folder is never owned here.
    current = std::move(next);
    at = current.get();
    relative.remove_prefix(slash + 1);
  }
}

}  // namespace dubdesk
