#pragma once
// The managed state of the sound output: at most one open output, on one device.
#include <cstdint>
#include <memory>

#include "audio/output_engine.hpp"
#include "core/guarded.hpp"

namespace dubdesk {

struct Output {
  Guarded<std::unique_ptr<OutputEngine>> open;
};

}  // namespace dubdesk
