/*
 * Stands between the program and three system calls: fsync and renameat2 can be made to fail, and
 * statvfs to report a chosen free space. A living DiskFault or DiskRoom registers itself in a
 * pointer of its own here, and the wrapped calls consult that pointer. One mutex guards both
 * pointers, since calls and tests may run on different threads.
 */
#include "disk_faults.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

// With --wrap the linker binds each __real_ name to the system's function and sends calls of the
// plain name to __wrap_.
extern "C" int __real_fsync(int fd);
extern "C" int __real_statvfs(const char* path, struct statvfs* disk);
extern "C" int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                                unsigned flags);

namespace dubdesk::journal_test {

namespace {

std::mutex armed_mutex;
DiskFault* armed = nullptr;
DiskRoom* room = nullptr;

// Fails the call when the armed fault takes it: -1 with errno set; 0 to let it through.
int injected(DiskCall call, const std::filesystem::path& path) {
  // Held while the matcher runs, so a matcher that itself calls fsync or renameat2 would deadlock.
  std::lock_guard lock(armed_mutex);
  if (armed == nullptr || !armed->takes(call, path)) return 0;
  errno = armed->error();
  return -1;
}

// An fsync carries only a descriptor, so the path comes from its /proc link; it is empty when the
// link cannot be read.
std::filesystem::path descriptor_path(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

}  // namespace

DiskFault::DiskFault(DiskCall call, std::function<bool(const std::filesystem::path&)> matches,
                     int error)
    : call_(call), matches_(std::move(matches)), error_(error) {
  std::lock_guard lock(armed_mutex);
  armed = this;
}

DiskFault::~DiskFault() {
  std::lock_guard lock(armed_mutex);
  // A newer fault replaces an older one, whose end must then not disarm the newer.
  if (armed == this) armed = nullptr;
}

DiskRoom::DiskRoom(std::function<bool(const std::filesystem::path&)> matches, std::uint64_t free_bytes)
    : matches_(std::move(matches)), free_bytes_(free_bytes) {
  std::lock_guard lock(armed_mutex);
  room = this;
}

DiskRoom::~DiskRoom() {
  std::lock_guard lock(armed_mutex);
  if (room == this) room = nullptr;
}

// The free space of the armed room for the folder, when it covers it.
std::optional<std::uint64_t> room_for(const std::filesystem::path& folder) {
  std::lock_guard lock(armed_mutex);
  if (room == nullptr || !room->covers(folder)) return std::nullopt;
  return room->free_bytes();
}

bool DiskFault::takes(DiskCall call, const std::filesystem::path& path) {
  if (call != call_ || !matches_(path)) return false;
  ++failures_;
  return true;
}

std::function<bool(const std::filesystem::path&)> name_holds(std::string text) {
  return [text = std::move(text)](const std::filesystem::path& path) {
    return path.filename().string().find(text) != std::string::npos;
  };
}

}  // namespace dubdesk::journal_test

using dubdesk::journal_test::DiskCall;

extern "C" int __wrap_fsync(int fd) {
  if (dubdesk::journal_test::injected(DiskCall::Fsync,
                                      dubdesk::journal_test::descriptor_path(fd)) != 0) {
    return -1;
  }
  return __real_fsync(fd);
}

extern "C" int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                                unsigned flags) {
  if (dubdesk::journal_test::injected(DiskCall::Rename, to) != 0) return -1;
  return __real_renameat2(from_dir, from, to_dir, to, flags);
}

extern "C" int __wrap_statvfs(const char* path, struct statvfs* disk) {
  const int result = __real_statvfs(path, disk);
  if (result != 0) return result;
  if (const auto free = dubdesk::journal_test::room_for(path); free && disk->f_frsize > 0) {
    // f_bavail counts fragments, rounded down: 10000 bytes at 4096 each give 2.
    disk->f_bavail = *free / disk->f_frsize;
  }
  return result;
}
