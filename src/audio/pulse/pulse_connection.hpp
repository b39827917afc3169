#pragma once
// One connection to the PulseAudio server (or PipeWire's PulseAudio service) with its own
// event thread (libpulse's threaded main loop). Every wait for the server is bounded.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "audio/device_layer.hpp"

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_mainloop_api pa_mainloop_api;

namespace dubdesk {

// How long the server may take to answer one request.
inline constexpr std::chrono::milliseconds kServerPatience{3000};

class PulseConnection {
 public:
  // Connects to the server the environment names (PULSE_SERVER), else the user's own.
  static DeviceResult<std::unique_ptr<PulseConnection>> connect();
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Holds the event thread's lock: callbacks do not run while it is held.
  class Lock {
   public:
    explicit Lock(PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // Under the lock: waits until `done` holds, woken by signal(); false when the patience
  // ran out first.
  bool wait(const std::function<bool()>& done,
            std::chrono::milliseconds patience = kServerPatience);
  // Event thread: wakes the waiter.
  void signal();

  // The failure when the patience ran out, and the server's last error otherwise.
  DeviceError timed_out(std::string_view waiting_for) const;
  DeviceError last_error(std::string_view doing) const;

  pa_context* context() const { return context_; }
  // Takes the lock: whether the server still keeps the connection.
  bool connected();
  // The event loop's interface, for its timers.
  pa_mainloop_api* api() const;

 private:
  PulseConnection() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool started_ = false;
};

}  // namespace dubdesk
