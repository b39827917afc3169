#pragma once
// Temporary files of one render that go when it ends, however it ends. Failures to remove
// them are passed over: a leftover is only a stray temporary file.
#include <filesystem>
#include <vector>

namespace dubdesk {

class ScratchFiles {
 public:
  ScratchFiles() = default;
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;
  ~ScratchFiles();

  void add(std::filesystem::path path) { paths_.push_back(std::move(path)); }

 private:
  std::vector<std::filesystem::path> paths_;
};

}  // namespace dubdesk
