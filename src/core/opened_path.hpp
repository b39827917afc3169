#pragma once
// A file or folder held open and named through its descriptor's entry in /proc. The name
// keeps naming what was opened when the original path is renamed, removed or made anew,
// and it is made of digits and slashes only, so nothing that reads it as text (a tool's
// summary, a protocol prefix) can misread it.
#include <filesystem>
#include <utility>

#include "core/files.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {

class OpenedPath {
 public:
  // Opens the path with O_PATH, O_CLOEXEC and the given further flags (such as
  // O_DIRECTORY); nothing is read, so a FIFO does not block. The system's error when it
  // cannot be opened.
  static SysResult<OpenedPath> open(const std::filesystem::path& path, int flags = 0);
  // Names a descriptor opened otherwise (for reading, say), which it then holds.
  static OpenedPath of(UniqueFd fd);

  // "/proc/<this process>/fd/<n>", valid for this process and its children while this
  // object lives (a child cannot use its own /proc/self: the descriptor is not inherited).
  const std::filesystem::path& path() const { return path_; }

 private:
  OpenedPath(UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::filesystem::path path_;
};

}  // namespace dubdesk
