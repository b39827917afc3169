#pragma once
// Whether captures that could still be recovered are waiting: they belong to projects of
// the current library, so the library must not be switched under them.
#include "core/error.hpp"
#include "journal/journal.hpp"
#include "library/studio.hpp"
#include "takes/spool.hpp"

namespace dubdesk {

// "library.recoveryPending" while the journal lists a capture (list_journal) or the spool
// lists one (list_spooled).
Status ensure_nothing_to_recover(const Studio& studio, const Journal& journal, const Spool& spool);

}  // namespace dubdesk
