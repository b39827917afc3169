#pragma once
// The lock over one project's documents (session.json, script.json, edit.json, the mix and
// the pending save), held wherever they are read or written as a set or one of them is
// read, changed and written back, so no reader sees half of a save and no two writers lose
// each other's entries. One holder per project at a time: the threads of this process
// wait for each other, and other processes (the headless tool, workers, a second copy of
// the program) wait for an advisory lock on the project's folder, taken with it. The
// thread that holds a project's lock may take it again, as a save does around the session
// write it makes. A holder that leaves by an exception may have left a document half
// changed: the project's lock is poisoned for the life of the process.
#include <filesystem>
#include <memory>

#include "core/error.hpp"

namespace dubdesk {

class ProjectLock {
 public:
  struct Holding;

  ProjectLock(ProjectLock&& other) noexcept;
  ProjectLock& operator=(ProjectLock&&) = delete;
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;
  ~ProjectLock();

 private:
  friend Result<ProjectLock> lock_project(const std::filesystem::path& folder);
  explicit ProjectLock(std::shared_ptr<Holding> holding);

  std::shared_ptr<Holding> holding_;  // null once moved from
  int exceptions_;
};

// Waits for the lock of the project folder, whatever path leads to it. "project.missing"
// when the folder is gone (a project deleted before the call); "internal" "poisoned lock"
// after a holder failed; "io" when the folder cannot be opened or locked.
Result<ProjectLock> lock_project(const std::filesystem::path& folder);

}  // namespace dubdesk
