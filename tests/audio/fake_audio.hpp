#pragma once
// A scripted device layer: devices with chosen identifiers, names, configurations and
// failures, and input streams whose packets and errors the test delivers itself, acting as
// the layer's event thread.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/audio_clock.hpp"
#include "audio/device_layer.hpp"

namespace dubdesk::testing {

class FakeStream;
class FakeInputStream;
class FakeOutput;

struct FakeDeviceSpec {
  std::optional<std::string> id;
  std::string label;
  DeviceResult<DeviceConfig> input = DeviceConfig{1, 48000, SampleFormat::F32};
  DeviceResult<DeviceConfig> output = tl::unexpected(DeviceError{"not an output device"});
  std::optional<DeviceError> build_failure;
  std::optional<DeviceError> start_failure;
  std::optional<std::string> clock;
};

class FakeDevice final : public AudioDevice {
 public:
  explicit FakeDevice(FakeDeviceSpec spec) : spec_(std::move(spec)) {}

  std::optional<std::string> id() const override { return spec_.id; }
  std::string label() const override { return spec_.label; }
  std::optional<std::string> clock() const override { return spec_.clock; }
  DeviceResult<DeviceConfig> default_input_config() const override { return spec_.input; }
  DeviceResult<DeviceConfig> default_output_config() const override { return spec_.output; }
  DeviceResult<std::unique_ptr<InputStream>> build_input_stream(
      std::uint16_t channels, std::uint32_t rate, StreamCallbacks callbacks) const override;
  DeviceResult<std::unique_ptr<OutputStream>> build_output_stream(
      std::uint16_t channels, std::uint32_t rate, std::uint32_t buffer_frames,
      OutputCallbacks callbacks) const override;

  // The output stream built on this device most recently, none before the first.
  std::shared_ptr<FakeOutput> output() const;

  // The stream started on this device most recently, once it has started.
  std::shared_ptr<FakeStream> wait_started(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Streams that were dropped, in all.
  int dropped() const;

 private:
  friend class FakeInputStream;
  FakeDeviceSpec spec_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::shared_ptr<FakeStream> started_;
  mutable int dropped_ = 0;
  mutable std::shared_ptr<FakeOutput> output_;
};

// The device's side of an output stream. The test moves its read position, as the device
// would by playing; frames behind it are played and final, frames ahead of it are what the
// writer last wrote there. Its clock hears frame f at `base_ns` + f / rate seconds.
class FakeOutput {
 public:
  FakeOutput(std::uint16_t channels, std::uint32_t rate, OutputCallbacks callbacks)
      : base_ns(static_cast<double>(monotonic_ns())),
        channels_(channels),
        rate_(rate),
        callbacks_(std::move(callbacks)) {}

  // Plays `frames` more; a frame not written by then plays as silence and counts as one
  // underflow for each dry stretch.
  void advance(std::uint64_t frames);
  // Waits until frames up to `end` are written (false after the patience).
  bool wait_written(std::uint64_t end, std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Waits until a write after the first `writes` covered `frame` (false after the patience).
  bool wait_covered(std::size_t writes, std::uint64_t frame,
                    std::chrono::milliseconds patience = std::chrono::seconds(10));
  void error(StreamErrorKind kind);

  std::vector<float> frames(std::uint64_t first, std::uint64_t count) const;  // interleaved
  std::uint64_t read() const;
  std::uint64_t written_end() const;
  std::size_t writes() const;
  std::size_t readings() const;  // of the stream's position
  bool started() const;
  bool closed() const;  // the stream was dropped
  double base_ns;       // the host time of frame 0: when the output was built

 private:
  friend class FakeOutputStream;
  std::uint16_t channels_;
  std::uint32_t rate_;
  OutputCallbacks callbacks_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<float> samples_;  // every frame written or played, interleaved
  std::uint64_t read_ = 0;
  std::uint64_t end_ = 0;  // past the last frame written
  std::size_t writes_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;  // of every write: first, end
  std::uint64_t underflows_ = 0;
  std::size_t readings_ = 0;
  bool started_ = false;
  bool closed_ = false;
  bool dry_ = false;
};

// The event thread's side of one stream: packets and errors go straight to the capture's
// callbacks, as long as the stream has not been dropped.
class FakeStream {
 public:
  FakeStream(const FakeDevice& device, std::uint16_t channels, std::uint32_t rate,
             StreamCallbacks callbacks)
      : device_(device), channels_(channels), rate_(rate), callbacks_(std::move(callbacks)) {}

  // False once the stream is dropped.
  bool packet(const std::vector<float>& samples, double time_ns);
  bool error(StreamErrorKind kind);
  // What the stream's clock is told at a reading: fit a rate of its own.
  bool own_rate() const;
  bool dropped() const;
  std::uint16_t channels() const { return channels_; }
  std::uint32_t rate() const { return rate_; }

 private:
  friend class FakeInputStream;
  void drop();
  const FakeDevice& device_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  mutable std::mutex mutex_;  // the test's calls never overlap a drop
  StreamCallbacks callbacks_;
  bool dropped_ = false;
};

struct FakeSystemSpec {
  std::vector<std::shared_ptr<FakeDevice>> inputs;
  std::vector<std::shared_ptr<FakeDevice>> outputs;
  std::shared_ptr<FakeDevice> default_input;
  std::optional<DeviceError> default_failure;
  std::optional<DeviceError> list_failure;
  std::string server_name = "Test Server";
};

class FakeSystem final : public AudioSystem {
 public:
  FakeSystemSpec spec;
  std::unique_ptr<AudioHost> host() override;
};

}  // namespace dubdesk::testing
