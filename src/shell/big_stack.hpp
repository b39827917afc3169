#pragma once
// Running one piece of start-up work on a thread of its own with a given stack size, and
// waiting for it.
#include <cstddef>
#include <functional>

namespace dubdesk {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;  // 8 MiB

// False when the thread cannot be started (the work did not run).
bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work);

}  // namespace dubdesk
