#pragma once
// Whether captures that could still be recovered are waiting: they belong to projects of
// the current library, so the library must not be switched under them.
#include "core/error.hpp"
#include "journal/journal.hpp"
#include "takes/spool.hpp"

namespace dubdesk {

// "library.recoveryPending" while the journal holds a capture folder with a head file, or
// the spool lists a capture (list_spooled). A folder that cannot be listed counts as empty.
Status ensure_nothing_to_recover(const Journal& journal, const Spool& spool);

}  // namespace dubdesk
