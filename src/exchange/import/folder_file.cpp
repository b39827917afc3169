/*
 * Opens one folder file, checks it and reads it whole, all through a single descriptor, so that a
 * file swapped in at the path afterwards changes nothing. The descriptor is handed on with the
 * bytes.
 */
#include "exchange/import/folder_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/last_error.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

AppError folder_file_unreadable(const std::string& name, const std::error_code& cause) {
  return error_new(ErrorCode::FileUnreadable).with_string("file", name).with_detail(cause);
}

}  // namespace

Result<FolderFile> read_folder_file(const fs::path& path, const std::string& name) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return Unexpected(folder_file_unreadable(name, last_error()));
  struct stat status {};
  // The type and size are asked of the descriptor, not the path, so they describe the file that is
  // read.
  if (::fstat(fd.get(), &status) != 0) return Unexpected(folder_file_unreadable(name, last_error()));
  if (!S_ISREG(status.st_mode)) {
    return Unexpected(error_new(ErrorCode::FileUnreadable).with_string("file", name).with_detail("not a regular file"));
  }
  if (static_cast<std::uint64_t>(status.st_size) > kFolderFileCap) return Unexpected(error_new(ErrorCode::TakeTooBig));
  // Sized as the file says, grown only while it yields more, never past the cap + 1.
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer does not prove the end of the file. For 1000 bytes, the first read fills the
    // buffer, it grows to 66536, the next read returns 0, and the final resize cuts it back to
    // 1000.
    if (filled == bytes.size()) {
      if (bytes.size() > kFolderFileCap) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kFolderFileCap + 1, bytes.size() + 65536)));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Unexpected(folder_file_unreadable(name, last_error()));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kFolderFileCap) return Unexpected(error_new(ErrorCode::TakeTooBig));
  bytes.resize(filled);
  return FolderFile{OpenedPath::of(std::move(fd)), std::move(bytes)};
}

}  // namespace dubdesk
