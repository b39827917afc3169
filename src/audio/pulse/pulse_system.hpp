#pragma once
// The device layer over the PulseAudio client API. Inputs are the server's sources less
// monitors of outputs and sources whose active port is unavailable; outputs are its sinks
// less those whose active port is unavailable. Identifiers are "pulse:" and the name.
#include <memory>
#include <mutex>

#include "audio/device_layer.hpp"

namespace dubdesk {

class PulseConnection;

inline constexpr std::string_view kPulseIdPrefix = "pulse:";

class PulseSystem final : public AudioSystem {
 public:
  // The hosts ask on one connection, opened at the first question and kept while the
  // server keeps it: a connection and its event thread for each look cost the Record view's
  // device poll more than the looks. One the server has dropped is replaced at the next.
  std::unique_ptr<AudioHost> host() override;

  struct Kept {
    std::mutex mutex;
    std::shared_ptr<PulseConnection> connection;
  };

 private:
  std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

}  // namespace dubdesk
