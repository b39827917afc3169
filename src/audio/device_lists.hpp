#pragma once
// The input and output devices of the system, read afresh on every call.
#include "audio/device_layer.hpp"
#include "core/error.hpp"

namespace dubdesk {

// [{"id", "label", "default"}] in the layer's order; devices without an id are left out.
Result<Json> list_input_devices(AudioHost& host);
// [{"label", "channels"}] in the layer's order; devices without an output format are left out.
Result<Json> list_output_devices(AudioHost& host);

}  // namespace dubdesk
