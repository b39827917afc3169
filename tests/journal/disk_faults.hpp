#pragma once
// Failures of the file layer on demand. The tests that use this are linked with fsync,
// renameat2 (the one rename of the commits) and statvfs (the free space) wrapped
// (-Wl,--wrap), so every call of the program's code passes through here first; while a
// DiskFault lives, the calls it matches fail with its error instead of reaching the
// system, and while a DiskRoom lives, the disk of the folders it matches has only its
// figure free. Root passes every permission check, so this is how a full or failing disk
// is shown.
#include <atomic>
#include <cstdint>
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

class DiskRoom {
 public:
  DiskRoom(std::function<bool(const std::filesystem::path&)> matches, std::uint64_t free_bytes);
  ~DiskRoom();
  DiskRoom(const DiskRoom&) = delete;
  DiskRoom& operator=(const DiskRoom&) = delete;

  // The free bytes to report for the folder, when this one covers it.
  bool covers(const std::filesystem::path& folder) const { return matches_(folder); }
  std::uint64_t free_bytes() const { return free_bytes_; }

 private:
  std::function<bool(const std::filesystem::path&)> matches_;
  std::uint64_t free_bytes_;
};

// Paths whose file name holds the text.
std::function<bool(const std::filesystem::path&)> name_holds(std::string text);

}  // namespace dubdesk::journal_test
