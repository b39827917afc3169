#pragma once
// The managed state objects, one per type, that command bodies reach by their type.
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
    std::lock_guard lock(mutex_);
    const std::type_index type(typeid(T));
    if (!objects_.try_emplace(type, std::move(object)).second) return false;
    order_.push_back(type);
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

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
  std::vector<std::type_index> order_;
};

}  // namespace dubdesk
