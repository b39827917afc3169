#pragma once
// The one thread on which the shell hands command calls to the command handler, in the
// order they arrived, so the GTK thread never runs command work. Light commands answer
// here; the others return at once and answer later from their own threads.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/command/app_handle.hpp"
#include "core/command/invocation.hpp"

namespace dubdesk {

// Handles the call, or gives it back unsettled when the name is outside the command set.
using CommandHandler = std::function<std::optional<Invocation>(AppHandle&, Invocation)>;

class CommandQueue {
 public:
  CommandQueue(CommandHandler handler, AppHandle& app);
  ~CommandQueue();  // stops and joins; calls still queued answer "internal"
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  void push(Invocation call);

 private:
  void run();

  CommandHandler handler_;
  AppHandle& app_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Invocation> calls_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dubdesk
