#pragma once
// The body of a "native-capture" thread and what it shares with its opener.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/device_layer.hpp"
#include "audio/stream_clocks.hpp"
#include "core/error.hpp"
#include "core/host/channel.hpp"

namespace dubdesk {

// Room for one report from the thread to its opener: success or an error. An opener that
// stops waiting abandons it; the thread then ends without running.
class CaptureReport {
 public:
  // False when the opener no longer waits.
  bool send(Status report);
  // Thread: it ends without having reported.
  void close();
  // Opener: the report, or none when the thread ended without one or the patience ran out
  // (`timed_out` tells which).
  std::optional<Status> wait(std::chrono::milliseconds patience, bool& timed_out);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Status> report_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// Whether the page takes the capture's samples, as its latest request says (it does while
// a capture of its own runs; the levels go to it always). Requests carry a rising number,
// so that one overtaken on the way by a later one changes nothing.
class SampleWish {
 public:
  // False when a later request has already been heeded.
  bool ask(std::uint64_t seq, bool on);
  bool on() const { return on_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::uint64_t seq_ = 0;
  std::atomic<bool> on_{false};
};

struct CaptureThreadEnd {
  void signal();
  bool wait(std::chrono::milliseconds patience);  // false when the thread still runs

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

struct CaptureJob {
  DevicePtr device;
  std::shared_ptr<CaptureReport> report;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::shared_ptr<Channel> blocks;
  std::shared_ptr<std::atomic<bool>> stop;
  std::uint32_t epoch = 0;
  std::shared_ptr<CaptureThreadEnd> end;
  std::shared_ptr<const StreamClocks> clocks;  // none: the input's rate is never fitted
  std::shared_ptr<const SampleWish> samples;
};

// Builds and starts the stream, reports, then meters every packet and turns the packets
// into blocks while the page takes samples, until stopped or lost; a loss ends with the
// loss message after the last block.
void run_capture(CaptureJob job);

}  // namespace dubdesk
