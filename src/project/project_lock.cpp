#include "project/project_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/unique_fd.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

struct ProjectLock::Holding {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;  // the holding thread; none while free
  unsigned depth = 0;     // holds of the owner
  bool poisoned = false;
  UniqueFd folder;  // open while held, carrying the advisory lock
};

namespace {

// A folder by the file it is, so every path that leads to it (a link, a descriptor's entry
// in /proc) finds the same holding.
using FolderKey = std::pair<dev_t, ino_t>;

// One holding per project folder, kept for the life of the process so a poisoned project
// stays poisoned.
std::shared_ptr<ProjectLock::Holding> holding_of(FolderKey key) {
  static std::mutex table_mutex;
  static std::map<FolderKey, std::shared_ptr<ProjectLock::Holding>> table;
  std::lock_guard lock(table_mutex);
  auto& holding = table[key];
  if (!holding) holding = std::make_shared<ProjectLock::Holding>();
  return holding;
}

AppError poisoned_error() { return error_internal("poisoned lock"); }

AppError system_error(int error) {
  if (error == ENOENT || error == ENOTDIR) return error_new(ErrorCode::ProjectMissing);
  return error_io(std::error_code(error, std::generic_category()));
}

}  // namespace

ProjectLock::ProjectLock(std::shared_ptr<Holding> holding)
    : holding_(std::move(holding)), exceptions_(std::uncaught_exceptions()) {}

ProjectLock::ProjectLock(ProjectLock&& other) noexcept
    : holding_(std::move(other.holding_)), exceptions_(other.exceptions_) {}

ProjectLock::~ProjectLock() {
  if (!holding_) return;
  std::lock_guard lock(holding_->mutex);
  if (std::uncaught_exceptions() > exceptions_) holding_->poisoned = true;
  if (--holding_->depth > 0) return;
  holding_->folder.reset();  // closing it ends the advisory lock
  holding_->owner = {};
  holding_->released.notify_one();
}

Result<ProjectLock> lock_project(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return Unexpected(system_error(errno));
  auto holding = holding_of({info.st_dev, info.st_ino});
  std::unique_lock lock(holding->mutex);
  const auto self = std::this_thread::get_id();
  if (holding->owner == self) {
    if (holding->poisoned) return Unexpected(poisoned_error());
    ++holding->depth;
    return ProjectLock(std::move(holding));
  }
  holding->released.wait(lock, [&] { return holding->depth == 0; });
  if (holding->poisoned) return Unexpected(poisoned_error());
  // Held by this thread before the wait for other processes, so no other thread of this
  // one waits for the folder's advisory lock beside it.
  holding->owner = self;
  holding->depth = 1;
  lock.unlock();
  int locked = 0;
  while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  lock.lock();
  if (locked != 0) {
    holding->depth = 0;
    holding->owner = {};
    holding->released.notify_one();
    return Unexpected(system_error(error));
  }
  holding->folder = std::move(fd);
  return ProjectLock(std::move(holding));
}

}  // namespace dubdesk
