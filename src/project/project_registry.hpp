#pragma once
// The projects of the library: the library folder and the projects claimed by long
// operations, with the signal that a claim was released for those waiting for one.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/guarded.hpp"

namespace dubdesk {

struct ProjectRegistry {
  explicit ProjectRegistry(std::optional<std::filesystem::path> library)
      : library(std::move(library)) {}

  ProjectRegistry(const ProjectRegistry&) = delete;
  ProjectRegistry& operator=(const ProjectRegistry&) = delete;

  // None until one is chosen; afterwards only set_library replaces it.
  Guarded<std::optional<std::filesystem::path>> library;
  Guarded<std::set<std::string>> busy;  // ids of the claimed projects

  // Counts releases of claims (and wake-ups of cancelled waits), so a waiter that read
  // the count before its attempt misses none that came after it.
  struct Releases {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
  };
  mutable Releases releases;

  // Wakes every waiter for a claim: one was released, or a wait may have been cancelled.
  void wake_claim_waiters() const {
    {
      std::lock_guard lock(releases.mutex);
      ++releases.count;
    }
    releases.changed.notify_all();
  }
};

}  // namespace dubdesk
