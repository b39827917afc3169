#pragma once
// A scripted device layer: devices with chosen identifiers, names, configurations and
// failures, and input streams whose packets and errors the test delivers itself, acting as
// the layer's event thread.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/device_layer.hpp"

namespace dubdesk::testing {

class FakeStream;
class FakeInputStream;

struct FakeDeviceSpec {
  std::optional<std::string> id;
  std::string label;
  DeviceResult<DeviceConfig> input = DeviceConfig{1, 48000, SampleFormat::F32};
  DeviceResult<DeviceConfig> output = tl::unexpected(DeviceError{"not an output device"});
  std::optional<DeviceError> build_failure;
  std::optional<DeviceError> start_failure;
};

class FakeDevice final : public AudioDevice {
 public:
  explicit FakeDevice(FakeDeviceSpec spec) : spec_(std::move(spec)) {}

  std::optional<std::string> id() const override { return spec_.id; }
  std::string label() const override { return spec_.label; }
  DeviceResult<DeviceConfig> default_input_config() const override { return spec_.input; }
  DeviceResult<DeviceConfig> default_output_config() const override { return spec_.output; }
  DeviceResult<std::unique_ptr<InputStream>> build_input_stream(
      std::uint16_t channels, std::uint32_t rate, StreamCallbacks callbacks) const override;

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
