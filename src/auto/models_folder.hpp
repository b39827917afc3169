#pragma once
// Shared access to the models folder. Every model user holds it for its whole run, so the
// folder cannot move under it; nobody waits: a move in progress refuses the users, and a
// user refuses a move (the move's own check).
#include <filesystem>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/guarded.hpp"

namespace dubdesk {

class FolderAccess {
 public:
  const std::filesystem::path& path() const { return *lock_; }

 private:
  friend Result<FolderAccess> models_folder(const Auto& automation);
  explicit FolderAccess(Guarded<std::filesystem::path>::ReadLock lock) : lock_(std::move(lock)) {}
  Guarded<std::filesystem::path>::ReadLock lock_;
};

// "models.moving" while a move holds the folder; "internal" "poisoned lock" after a failed
// move. The access ends when the FolderAccess is dropped.
Result<FolderAccess> models_folder(const Auto& automation);

}  // namespace dubdesk
