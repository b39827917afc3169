#pragma once
// The device layer over the PulseAudio client API. Inputs are the server's sources less
// monitors of outputs and sources whose active port is unavailable; outputs are its sinks
// less those whose active port is unavailable. Identifiers are "pulse:" and the name.
#include "audio/device_layer.hpp"

namespace dubdesk {

inline constexpr std::string_view kPulseIdPrefix = "pulse:";

class PulseSystem final : public AudioSystem {
 public:
  // One connection per host, opened at its first question and kept for its life.
  std::unique_ptr<AudioHost> host() override;
};

}  // namespace dubdesk
