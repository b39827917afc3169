/*
 * Joins the journal and spool listings into one status.
 */
#include "app/recovery_check.hpp"

#include "journal/listing.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

Status ensure_nothing_to_recover(const Studio& studio, const Journal& journal, const Spool& spool) {
  const auto projects = [&studio](std::string_view id) { return project_dir(studio, id); };
  // The spool is listed only when the journal is empty, since one capture is enough to refuse.
  if (!list_journal(journal, projects).empty() || !list_spooled(spool).empty()) {
    return Unexpected(error_new(ErrorCode::LibraryRecoveryPending));
  }
  return {};
}

}  // namespace dubdesk
