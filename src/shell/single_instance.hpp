#pragma once
// One running copy per user. The first copy holds a lock file and listens on a Unix
// socket beside it; a later copy finds the lock taken, tells the first copy through the
// socket and ends. No session bus is needed.
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

class SingleInstance {
 public:
  enum class Role { Primary, Secondary };

  // Takes the lock "<name>.lock" in the folder (creating the folder). The primary listens
  // on "<name>.sock" and runs on_second_start on the thread-default main context for every
  // later start; a secondary has told the primary once it returns.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& folder,
                                                         std::string_view name,
                                                         std::function<void()> on_second_start);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

 private:
  SingleInstance() = default;
  struct Listener;

  Role role_ = Role::Primary;
  int lock_fd_ = -1;
  std::unique_ptr<Listener> listener_;
};

}  // namespace dubdesk
