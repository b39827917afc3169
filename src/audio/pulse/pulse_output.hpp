#pragma once
// A playback stream on one sink, on a connection of its own: 32-bit float frames written
// at absolute positions, started with nothing held back (prebuffer 0), so that what is
// written plays from where it was written. Its clock is the stream's time as the server
// reports it, read on CLOCK_MONOTONIC. The stream stops, rather than follows, when its sink
// goes away.
#include "audio/device_layer.hpp"
#include "audio/pulse/pulse_device.hpp"

namespace dubdesk {

DeviceResult<std::unique_ptr<OutputStream>> open_pulse_output(const PulseDeviceInfo& sink,
                                                              std::uint16_t channels,
                                                              std::uint32_t rate,
                                                              std::uint32_t buffer_frames,
                                                              OutputCallbacks callbacks);

}  // namespace dubdesk
