/*
 * Passes calls from any pushing thread through a locked queue to one worker, which runs the
 * handler on them one at a time. A slow handler therefore delays the calls behind it.
 */
#include "shell/command_queue.hpp"

#include <exception>

#include "core/command/refusals.hpp"
#include "core/diagnostics.hpp"

namespace dubdesk {
namespace {

// The handler owns its failures; one that escapes leaves the call's reply unsettled, which
// answers "internal" when the call is dropped, and the queue goes on.
void log_escaped(const std::string& command, const char* what) {
  diagnostics("dubdesk::shell")->error("the command handler failed on {}: {}", command, what);
}

}  // namespace

// The thread member is declared last, so the queue, mutex and flag exist before run() uses them.
CommandQueue::CommandQueue(CommandHandler handler, AppHandle& app)
    : handler_(std::move(handler)), app_(app), thread_([this] { run(); }) {}

CommandQueue::~CommandQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CommandQueue::push(Invocation call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  wake_.notify_one();
}

void CommandQueue::run() {
  while (true) {
    Invocation call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
      // Tested before the queue, so stopping does not drain it; what is left is destroyed with the
      // queue.
      if (stopping_) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    // Copied first because the call is moved into the handler, and the refusal and the log still
    // need its name.
    const std::string name = call.name;
    try {
      std::optional<Invocation> unhandled = handler_(app_, std::move(call));
      if (unhandled && unhandled->reply) {
        unhandled->reply->settle(Reply::err(Json(refusal_not_found(name))));
      }
    } catch (const std::exception& failure) {
      log_escaped(name, failure.what());
    } catch (...) {
      log_escaped(name, "unknown exception");
    }
  }
}

}  // namespace dubdesk
