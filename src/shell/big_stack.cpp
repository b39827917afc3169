/*
 * Starts one thread with the requested stack size, runs the work on it and blocks until it ends.
 */
#include "shell/big_stack.hpp"

#include <pthread.h>

namespace dubdesk {

bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
      pthread_create(
          &thread, &attributes,
          [](void* data) -> void* {
            (*static_cast<const std::function<void()>*>(data))();
            return nullptr;
          },
          const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // The thread holds only the address of the caller's function, so returning before the join could
  // leave it dangling.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace dubdesk
