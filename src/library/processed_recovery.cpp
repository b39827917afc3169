/*
 * Restores a missing "processed" folder from the newest folder that was moved aside. It does
 * nothing when "processed" exists or no candidate is found.
 */
#include "library/processed_recovery.hpp"

#include <optional>
#include <system_error>

#include "core/commit.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

Status recover_processed_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fs::status(folder / "processed", ec))) return {};

  fs::directory_iterator entries(folder, ec);
  if (ec) return Unexpected(error_io(ec));
  struct Candidate {
    fs::path path;
    fs::file_time_type written;
  };
  std::optional<Candidate> newest;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) return Unexpected(error_io(ec));
    const fs::path& path = entries->path();
    if (!is_processed_old(path)) continue;
    std::error_code time_ec;
    const fs::file_time_type written = entries->last_write_time(time_ec);
    // A candidate whose time cannot be read is passed over, and the others can still be restored.
    if (time_ec) continue;
    // The tie rule makes the choice independent of the listing order: of two entries written at
    // the same time, one ending in "b" beats one ending in "a".
    if (!newest || written > newest->written ||
        (written == newest->written && path > newest->path)) {
      newest = Candidate{path, written};
    }
  }
  // A failed increment turns the iterator into the end and leaves the loop, so the error has to be
  // checked once more here.
  if (ec) return Unexpected(error_io(ec));
  if (!newest) return {};
  if (auto moved = rename_no_replace(newest->path, folder / "processed"); !moved) {
    return Unexpected(error_new(ErrorCode::ProcessRestore).with_detail(moved.error()));
  }
  return {};
}

}  // namespace dubdesk
