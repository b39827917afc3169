#pragma once
// Shared state behind one lock that remembers a failed holder. When an exception leaves
// the scope of an exclusive lock, the data may be half changed: the lock becomes poisoned
// for the life of the process and every later checked access reports "poisoned lock".
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "core/error.hpp"

namespace dubdesk {

template <class T>
class Guarded {
 public:
  // Exclusive access; poisons the lock when destroyed by stack unwinding.
  class Lock {
   public:
    Lock(Lock&&) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_ = true;
      }
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    Lock(Guarded& owner, std::unique_lock<std::shared_mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::shared_mutex> lock_;
    int exceptions_;
  };

  // Shared access for readers; a reader cannot leave the data half changed.
  class ReadLock {
   public:
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    ReadLock(const Guarded& owner, std::shared_lock<std::shared_mutex> lock)
        : owner_(&owner), lock_(std::move(lock)) {}
    const Guarded* owner_;
    std::shared_lock<std::shared_mutex> lock_;
  };

  template <class... A>
  explicit Guarded(A&&... args) : value_(std::forward<A>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Result<Lock> lock() {
    std::unique_lock lock(mutex_);
    if (poisoned_) return Unexpected(poisoned_error());
    return Lock(*this, std::move(lock));
  }

  Result<ReadLock> read() const {
    std::shared_lock lock(mutex_);
    if (poisoned_) return Unexpected(poisoned_error());
    return ReadLock(*this, std::move(lock));
  }

  // Without waiting: none when another holder has the lock or it is poisoned.
  std::optional<Lock> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || poisoned_) return std::nullopt;
    return Lock(*this, std::move(lock));
  }

  // Exclusive access without waiting: none while anyone holds the lock, "poisoned lock"
  // when a failed holder left it so.
  Result<std::optional<Lock>> try_write() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    if (poisoned_) return Unexpected(poisoned_error());
    return Lock(*this, std::move(lock));
  }

  // Shared access without waiting: none while an exclusive holder has the lock,
  // "poisoned lock" when a failed holder left it so.
  Result<std::optional<ReadLock>> try_read() const {
    std::shared_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    if (poisoned_) return Unexpected(poisoned_error());
    return ReadLock(*this, std::move(lock));
  }

  // For the few readers that go on regardless of an earlier failure.
  ReadLock read_ignoring_poison() const { return ReadLock(*this, std::shared_lock(mutex_)); }

  bool poisoned() const {
    std::shared_lock lock(mutex_);
    return poisoned_;
  }

 private:
  static AppError poisoned_error() { return error_internal("poisoned lock"); }

  mutable std::shared_mutex mutex_;
  bool poisoned_ = false;  // written only under the exclusive lock
  T value_;
};

}  // namespace dubdesk
