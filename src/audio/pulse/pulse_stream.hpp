#pragma once
// A record stream on one source, on a connection of its own: about 10 ms fragments of
// 32-bit float samples, each stamped on CLOCK_MONOTONIC with the time its first frame was
// captured, read from the one clock fitted over the stream's timing (clock_fit.hpp). The
// stream stops, rather than follows, when its source goes away.
#include "audio/device_layer.hpp"
#include "audio/pulse/pulse_device.hpp"

namespace dubdesk {

DeviceResult<std::unique_ptr<InputStream>> open_pulse_input(const PulseDeviceInfo& source,
                                                            std::uint16_t channels,
                                                            std::uint32_t rate,
                                                            StreamCallbacks callbacks);

}  // namespace dubdesk
