/*
 * Runs a libpulse context on its own event thread and lets other threads wait on it for a limited
 * time. connect() builds the loop and the context, starts the thread under the lock and waits for
 * the context to settle. Callbacks on the event thread call signal(), which makes wait() test its
 * condition again. wait() must be entered with the lock held; libpulse releases it while the
 * caller sleeps, which is when callbacks can run.
 */
#include "audio/pulse/pulse_connection.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <fmt/format.h>

namespace dubdesk {
namespace {

constexpr const char* kClientName = "Dubdesk";

// Also true once the context has failed or ended, so that a refused connection ends the wait
// early; the caller must then check which it was.
bool context_settled(pa_context* context) {
  const pa_context_state_t state = pa_context_get_state(context);
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

struct Alarm {
  PulseConnection* connection;
  bool rang = false;
};

}  // namespace

DeviceResult<std::unique_ptr<PulseConnection>> PulseConnection::connect() {
  std::unique_ptr<PulseConnection> connection(new PulseConnection());
  connection->loop_ = pa_threaded_mainloop_new();
  if (connection->loop_ == nullptr) return tl::unexpected(DeviceError{"no sound event loop"});
  connection->context_ =
      pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), kClientName);
  if (connection->context_ == nullptr) return tl::unexpected(DeviceError{"no sound context"});
  pa_context_set_state_callback(
      connection->context_,
      [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); },
      connection.get());

  // Declared after the connection, so an early return unlocks before the destructor takes the lock
  // again and frees the loop.
  Lock lock(*connection);
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return tl::unexpected(connection->last_error("connecting to the sound server"));
  }
  if (pa_threaded_mainloop_start(connection->loop_) < 0) {
    return tl::unexpected(DeviceError{"the sound event thread did not start"});
  }
  connection->started_ = true;
  if (!connection->wait([&] { return context_settled(connection->context_); })) {
    return tl::unexpected(connection->timed_out("connecting"));
  }
  if (pa_context_get_state(connection->context_) != PA_CONTEXT_READY) {
    return tl::unexpected(connection->last_error("connecting to the sound server"));
  }
  return connection;
}

PulseConnection::~PulseConnection() {
  if (context_ != nullptr) {
    {
      Lock lock(*this);
      // Cleared first, so that the disconnect's own state change does not call back into an object
      // being destroyed.
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
    // Stopped without the lock: this joins the event thread, which needs the lock to finish.
    if (started_) pa_threaded_mainloop_stop(loop_);
    pa_context_unref(context_);
  }
  if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
}

// Keeps the loop, not the connection, because connect() moves its pointer into the result before
// its lock is released.
PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) {
  pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

bool PulseConnection::wait(const std::function<bool()>& done,
                           std::chrono::milliseconds patience) {
  if (done()) return true;
  Alarm alarm{this};
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + static_cast<pa_usec_t>(patience.count()) * PA_USEC_PER_MSEC,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* alarm = static_cast<Alarm*>(data);
        alarm->rang = true;
        alarm->connection->signal();
      },
      &alarm);
  while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop_);
  // The timer points at the alarm on this stack frame, so it must be gone before returning.
  pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  // Tested once more, so an answer that arrived together with the alarm still counts.
  return done();
}

bool PulseConnection::connected() {
  Lock lock(*this);
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// The 0 lets the event thread carry on without waiting for the woken thread to accept.
void PulseConnection::signal() { pa_threaded_mainloop_signal(loop_, 0); }

pa_mainloop_api* PulseConnection::api() const { return pa_threaded_mainloop_get_api(loop_); }

DeviceError PulseConnection::timed_out(std::string_view waiting_for) const {
  return DeviceError{fmt::format("the sound server did not answer within {} ms ({})",
                                 kServerPatience.count(), waiting_for),
                     true};
}

DeviceError PulseConnection::last_error(std::string_view doing) const {
  return DeviceError{fmt::format("{}: {}", doing, pa_strerror(pa_context_errno(context_)))};
}

}  // namespace dubdesk
