#pragma once
// Where command bodies run: light ones one after another on a serial queue, blocking ones
// each on a worker of a growable pool. It counts the bodies in flight so that the
// application can stop in order: once closed it starts no body, and the owner can wait,
// bounded, for those still running.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/blocking_pool.hpp"
#include "core/command/command_table.hpp"

namespace dubdesk {

class CommandRuntime {
 public:
  CommandRuntime() = default;
  // Closes, then waits for the bodies in flight, however long they take.
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  // Queues the body of the named command; false (and the body is dropped unrun) once
  // closed.
  bool run(CommandMode mode, std::string name, std::function<void()> body);
  // From now on no body is accepted; those accepted before still run.
  void close();
  // Waits until no accepted body is left or the time is up; the names of the commands
  // still in flight then, in the order they were accepted.
  std::vector<std::string> wait_idle(std::chrono::milliseconds bound);

 private:
  struct Flight {
    std::uint64_t id;
    std::string name;
  };
  void landed(std::uint64_t id);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  std::uint64_t next_id_ = 0;
  std::vector<Flight> in_flight_;
  // Last, so that their threads have ended before the members above go.
  SerialQueue light_;
  BlockingPool pool_;
};

}  // namespace dubdesk
