#pragma once
// The application handle: what a command body may use of the running application.
// The shell provides the services; tests provide doubles.
#include "core/command/managed_state.hpp"
#include "core/host/channel.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"
#include "core/host/windows.hpp"

namespace dubdesk {

struct AppHandle {
  Emitter& emitter;
  Dialogs& dialogs;
  Channels& channels;
  Windows& windows;
  ManagedState& state;
};

}  // namespace dubdesk
