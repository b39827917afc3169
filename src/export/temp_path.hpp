#pragma once
// A path that goes when its guard does, however the work around it ends.
#include <filesystem>

namespace dubdesk {

class TempPath {
 public:
  explicit TempPath(std::filesystem::path path) : path_(std::move(path)) {}
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  // Removes the path as a folder tree, and when that fails as a single file. A failure is
  // passed over: a leftover is only a stray temporary.
  ~TempPath();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace dubdesk
