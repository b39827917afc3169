/*
 * Follows each accepted body from run() to landed() through in_flight_, which one mutex guards
 * together with closed_. The bodies themselves run outside that lock, on the serial queue or the
 * pool.
 */
#include "app/command_runtime.hpp"

#include <algorithm>
#include <utility>

namespace dubdesk {

CommandRuntime::~CommandRuntime() {
  close();
  std::unique_lock lock(mutex_);
  // The queue and the pool drop unstarted jobs when destroyed, so this wait has to finish before
  // the members go.
  changed_.wait(lock, [&] { return in_flight_.empty(); });
}

bool CommandRuntime::run(CommandMode mode, std::string name, std::function<void()> body) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    id = next_id_++;
    // Entered before the job is queued, so landed() cannot come before its entry exists.
    in_flight_.push_back(Flight{id, std::move(name)});
  }
  auto job = [this, id, body = std::move(body)] {
    // Landed however the body ends.
    struct Landing {
      CommandRuntime& runtime;
      std::uint64_t id;
      ~Landing() { runtime.landed(id); }
    } landing{*this, id};
    body();
  };
  if (mode == CommandMode::Light) {
    light_.post(std::move(job));
  } else {
    pool_.submit(std::move(job));
  }
  return true;
}

void CommandRuntime::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::vector<std::string> CommandRuntime::wait_idle(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, bound, [&] { return in_flight_.empty(); });
  std::vector<std::string> names;
  for (const Flight& flight : in_flight_) names.push_back(flight.name);
  return names;
}

void CommandRuntime::landed(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(in_flight_, [id](const Flight& flight) { return flight.id == id; });
  // Notified with the lock still held, so a waiting destructor cannot wake and destroy changed_
  // during the call.
  changed_.notify_all();
}

}  // namespace dubdesk
