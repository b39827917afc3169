#pragma once
#include <memory>

#include "core/guarded.hpp"

namespace dubdesk {

struct RunningCapture;  // an open input stream with its thread and epoch

// The managed state of the audio engine: the running capture, null while none is open.
struct Capture {
  Guarded<std::shared_ptr<RunningCapture>> running;
};

}  // namespace dubdesk
