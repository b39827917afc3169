#pragma once
// Work handed to the GTK thread from any thread. Tasks run in the order posted. A caller
// that needs an answer waits for it, but the GTK thread itself never waits: called on it,
// a task runs at once. After stop() nothing runs any more and every waiter is released.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

typedef struct _GMainContext GMainContext;

namespace dubdesk {

class MainThread {
 public:
  // To be made on the GTK thread, over its main context.
  explicit MainThread(GMainContext* context);
  ~MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool on_gtk_thread() const { return std::this_thread::get_id() == gtk_thread_; }

  void post(std::function<void()> task);

  // Runs the function on the GTK thread and gives its value; none once stopped.
  template <class T>
  std::optional<T> call(std::function<T()> fn) {
    if (on_gtk_thread()) return fn();
    return call_async<T>([fn = std::move(fn)](std::function<void(T)> done) { done(fn()); });
  }

  // Starts work on the GTK thread that answers later through `done` (a dialog), and
  // waits for the answer; none once stopped. Not for the GTK thread itself (none at once).
  template <class T>
  std::optional<T> call_async(std::function<void(std::function<void(T)>)> start) {
    if (on_gtk_thread()) return std::nullopt;
    auto slot = std::make_shared<std::optional<T>>();
    post([state = state_, start = std::move(start), slot] {
      start([state, slot](T value) {
        std::lock_guard lock(state->mutex);
        if (slot->has_value()) return;
        *slot = std::move(value);
        state->answered.notify_all();
      });
    });
    std::unique_lock lock(state_->mutex);
    state_->answered.wait(lock, [&] { return slot->has_value() || state_->stopped; });
    return slot->has_value() ? std::move(*slot) : std::nullopt;
  }

  void stop();
  bool stopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable answered;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;
    bool stopped = false;
  };
  static int drain(void* data);

  GMainContext* context_;
  std::thread::id gtk_thread_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace dubdesk
