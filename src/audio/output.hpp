#pragma once
// The managed state of the sound output: at most one open output, on one device, and the
// film's bed of the play expected next.
#include <cstdint>
#include <memory>

#include "audio/bed_cue.hpp"
#include "audio/output_engine.hpp"
#include "core/guarded.hpp"

namespace dubdesk {

struct Output {
  Guarded<std::unique_ptr<OutputEngine>> open;
  BedCue bed_cue;
};

}  // namespace dubdesk
