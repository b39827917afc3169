/*
 * Refuses with a pending-recovery error while the journal or the spool still holds a capture. The
 * journal is looked at first, and the spool is listed only when the journal has none.
 */
#include "library/recovery_check.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "core/files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// Stops at the first entry that counts. An error while opening or walking the folder ends the loop
// and gives false, so a missing folder reads as empty.
bool any_entry(const fs::path& folder, const std::function<bool(const fs::path&)>& counts) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    if (counts(entries->path())) return true;
  }
  return false;
}

bool is_journaled_capture(const fs::path& entry) { return is_existing_file(entry / "head.json"); }

}  // namespace

Status ensure_nothing_to_recover(const Journal& journal, const Spool& spool) {
  if (any_entry(journal.folder, is_journaled_capture) ||
      !list_spooled(spool).empty()) {
    return Unexpected(error_new(ErrorCode::LibraryRecoveryPending));
  }
  return {};
}

}  // namespace dubdesk
