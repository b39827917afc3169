#include "audio/pulse/pulse_device.hpp"

#include "audio/pulse/pulse_output.hpp"
#include "audio/pulse/pulse_stream.hpp"
#include "audio/pulse/pulse_system.hpp"

namespace dubdesk {

std::optional<std::string> PulseDevice::id() const {
  return std::string(kPulseIdPrefix) + info_.name;
}

// The server converts any device format to the client's, so a stream delivers 32-bit
// floats at the device's own rate and channel count, as a shared-mode mix format would.
std::optional<std::string> PulseDevice::clock() const {
  if (info_.clock.empty()) return std::nullopt;
  return info_.clock;
}

DeviceResult<DeviceConfig> PulseDevice::default_input_config() const {
  if (!info_.input) return tl::unexpected(DeviceError{"not an input device"});
  return DeviceConfig{info_.spec.channels, info_.spec.rate, SampleFormat::F32};
}

DeviceResult<DeviceConfig> PulseDevice::default_output_config() const {
  if (info_.input) return tl::unexpected(DeviceError{"not an output device"});
  return DeviceConfig{info_.spec.channels, info_.spec.rate, SampleFormat::F32};
}

DeviceResult<std::unique_ptr<InputStream>> PulseDevice::build_input_stream(
    std::uint16_t channels, std::uint32_t rate, StreamCallbacks callbacks) const {
  if (!info_.input) return tl::unexpected(DeviceError{"not an input device"});
  return open_pulse_input(info_, channels, rate, std::move(callbacks));
}

DeviceResult<std::unique_ptr<OutputStream>> PulseDevice::build_output_stream(
    std::uint16_t channels, std::uint32_t rate, std::uint32_t buffer_frames,
    OutputCallbacks callbacks) const {
  if (info_.input) return tl::unexpected(DeviceError{"not an output device"});
  return open_pulse_output(info_, channels, rate, buffer_frames, std::move(callbacks));
}

}  // namespace dubdesk
