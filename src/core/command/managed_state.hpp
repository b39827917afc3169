#pragma once
// The managed state objects, one per type, that command bodies reach by their type.
//
// A type may take part in the ordered stop at exit with two member functions:
// `cancel_jobs()` tells its running jobs to end at their next check (their cancel
// counters move on), and `stop()` finishes its work once no command body runs any more
// (files flushed, threads joined).
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace dubdesk {

class ManagedState {
 public:
  // Registers the object; a second object of a type already registered is discarded and
  // the first stays (false).
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    Steps steps;
    if constexpr (requires(T& t) { t.cancel_jobs(); }) {
      steps.cancel_jobs = [object] { object->cancel_jobs(); };
    }
    if constexpr (requires(T& t) { t.stop(); }) {
      steps.stop = [object] { object->stop(); };
    }
    std::lock_guard lock(mutex_);
    const std::type_index type(typeid(T));
    if (!objects_.try_emplace(type, std::move(object)).second) return false;
    order_.push_back(type);
    steps_.push_back(std::move(steps));
    return true;
  }

  // The object of that type, or null when none was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    return it == objects_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // The registered types in the order they were registered.
  std::vector<std::type_index> types() const {
    std::lock_guard lock(mutex_);
    return order_;
  }

  // Every object's cancel step, in the order of registration.
  void cancel_jobs();
  // Every object's stop step, in reverse order of registration, each once in the life of
  // this registry (an object registered later is stopped by a later call).
  void stop();

 private:
  struct Steps {
    std::function<void()> cancel_jobs;
    std::function<void()> stop;
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
  std::vector<std::type_index> order_;
  std::vector<Steps> steps_;  // parallel to order_
};

}  // namespace dubdesk
