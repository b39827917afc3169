#pragma once
// Reads one of a child's pipes to its end on a thread of its own, so the child never stalls
// on a full pipe while its parent waits for it or reads another of its streams.
#include <string>
#include <system_error>
#include <thread>

#include "core/unique_fd.hpp"

namespace dubdesk {

class StreamDrain {
 public:
  StreamDrain() = default;
  StreamDrain(const StreamDrain&) = delete;
  StreamDrain& operator=(const StreamDrain&) = delete;
  // A drain still reading is told to stop and joined; the rest of the stream is dropped.
  ~StreamDrain();

  // Takes the pipe and starts reading it. The system's error when the thread cannot be
  // started; the pipe is closed then.
  std::error_code start(UniqueFd pipe);

  // Waits for the end of the stream and gives every byte read. A failed read ends the
  // stream early: the pipe is closed at once, so a child still writing gets EPIPE instead
  // of blocking forever. Call once, after start succeeded.
  std::string finish();

 private:
  void run();

  UniqueFd pipe_;
  UniqueFd wake_read_;  // becomes readable when the owner gives up on the stream
  UniqueFd wake_write_;
  std::string bytes_;
  std::thread thread_;
};

}  // namespace dubdesk
