#pragma once
// Failures of the file layer on demand. The tests that use this are linked with fsync and
// renameat2 (the one rename of the commits) wrapped (-Wl,--wrap), so every call of the
// program's code passes through here first; while a DiskFault lives, the calls it matches
// fail with its error instead of reaching the system. Root passes every permission check,
// so this is how a full or failing disk is shown.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace dubdesk::journal_test {

enum class DiskCall { Fsync, Rename };

class DiskFault {
 public:
  // `matches` gets the path the call concerns: the file or folder an fsync flushes, the
  // target of a rename (for an exchange, the folder being replaced).
  DiskFault(DiskCall call, std::function<bool(const std::filesystem::path&)> matches,
            int error = EIO);
  ~DiskFault();
  DiskFault(const DiskFault&) = delete;
  DiskFault& operator=(const DiskFault&) = delete;

  // How many calls failed so far.
  int failures() const { return failures_.load(); }

  // Whether this fault takes the call (and counts it).
  bool takes(DiskCall call, const std::filesystem::path& path);
  int error() const { return error_; }

 private:
  DiskCall call_;
  std::function<bool(const std::filesystem::path&)> matches_;
  int error_;
  std::atomic<int> failures_{0};
};

// Paths whose file name holds the text.
std::function<bool(const std::filesystem::path&)> name_holds(std::string text);

}  // namespace dubdesk::journal_test
