#pragma once
// The check that no capture waiting for recovery belongs to the current library, so the
// library is not switched under it. The captures are kept by other topics (the journal and
// the spool): the app hands the check in.
#include <functional>

#include "core/error.hpp"

namespace dubdesk {

struct RecoveryGuard {
  // "library.recoveryPending" while a capture waits for recovery.
  std::function<Status()> nothing_to_recover;
};

}  // namespace dubdesk
