#pragma once
// The capture stream: one input device at a time, its packets kept on a continuous frame
// timeline by a "native-capture" thread and sent as audio blocks on the page's channel
// until the page closes it, opens another one, or the stream is lost.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "audio/device_layer.hpp"
#include "audio/stream_clocks.hpp"
#include "core/error.hpp"
#include "core/guarded.hpp"
#include "core/host/channel.hpp"

namespace dubdesk {

struct CaptureThreadEnd;  // tells a waiter that the capture thread has ended
class SampleWish;        // whether the page takes the samples

// The open capture.
struct RunningCapture {
  std::shared_ptr<std::atomic<bool>> stop;
  std::thread thread;
  std::shared_ptr<CaptureThreadEnd> end;
  std::uint32_t epoch = 0;
  std::shared_ptr<StreamClocks> clocks;  // told when the capture stops
  std::shared_ptr<SampleWish> samples;
};

// The managed state of the audio engine. A capture still running when it goes is stopped.
struct Capture {
  Capture() = default;
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  Guarded<std::optional<RunningCapture>> running;
  Guarded<std::monostate> opening;  // held for a whole open, so opens run one at a time
};

struct OpenedInput {
  std::uint32_t epoch = 0;
  std::string id;
  std::string label;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::string server;  // the sound server's name
};

Json opened_input_json(const OpenedInput& opened);

// Stops any running capture, then opens the device (the default input when none is
// named) and starts its capture thread, which sends to `blocks`. With `clocks`, the
// input's clock is noted there and its rate fitted while it differs from the output's.
Result<OpenedInput> open_input(Capture& capture, AudioSystem& system,
                               const std::optional<std::string>& device,
                               std::shared_ptr<Channel> blocks,
                               std::shared_ptr<StreamClocks> clocks = nullptr);

// The page takes the samples of the running capture with this epoch from now (`on`), or
// only its levels; `seq` rises with each request, and an older one than the last heeded
// changes nothing. False when no capture of that epoch runs.
bool take_samples(Capture& capture, std::uint32_t epoch, std::uint64_t seq, bool on);

// Stops the running capture and waits for its thread; with an epoch only when the running
// capture has that epoch.
void stop_capture(Capture& capture, std::optional<std::uint32_t> epoch);

}  // namespace dubdesk
