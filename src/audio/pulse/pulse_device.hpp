/*
 * Holds the server's description of one source or sink and answers the AudioDevice calls from that
 * copy, without asking the server again. Only opening a stream goes back to the server, with the
 * kept info naming the device.
 */
#pragma once
// A source or sink as the server listed it.
#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include "audio/device_layer.hpp"

namespace dubdesk {

struct PulseDeviceInfo {
  std::string name;
  std::string description;
  // Only the rate and channel count reach the default configs; the sample format offered there is
  // F32 whatever this says.
  pa_sample_spec spec{};
  pa_channel_map map{};
  // Decides which half of the interface works: the other direction's config and stream calls
  // return an error.
  bool input = true;  // a source; else a sink
  std::string clock;  // see AudioDevice::clock; empty when not known
};

class PulseDevice final : public AudioDevice {
 public:
  explicit PulseDevice(PulseDeviceInfo info) : info_(std::move(info)) {}

  std::optional<std::string> id() const override;
  std::string label() const override { return info_.description; }
  std::optional<std::string> clock() const override;
  DeviceResult<DeviceConfig> default_input_config() const override;
  DeviceResult<DeviceConfig> default_output_config() const override;
  DeviceResult<std::unique_ptr<InputStream>> build_input_stream(
      std::uint16_t channels, std::uint32_t rate, StreamCallbacks callbacks) const override;
  DeviceResult<std::unique_ptr<OutputStream>> build_output_stream(
      std::uint16_t channels, std::uint32_t rate, std::uint32_t buffer_frames,
      OutputCallbacks callbacks) const override;

  const PulseDeviceInfo& info() const { return info_; }

 private:
  PulseDeviceInfo info_;
};

}  // namespace dubdesk
