/*
 * Swaps a staged delivery into the destination one managed entry at a time, by renames that refuse
 * to overwrite. The install step fills the aside path and the journal as it goes, and the undo
 * step reads both to walk the moves backwards.
 */
#include "export/delivery/delivery_install.hpp"

#include <system_error>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "export/delivery/delivery_inputs.hpp"
#include "export/delivery/delivery_records.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// The link itself is examined, not its target, so a dangling symbolic link still counts as
// standing in the way.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

AppError entry_failed(ErrorCode code, std::string_view entry, const std::error_code& cause) {
  return error_new(code).with_string("file", std::string(entry)).with_detail(cause);
}

}  // namespace

Status install_delivery(const fs::path& destination, const fs::path& staging,
                        std::optional<fs::path>& aside, std::vector<InstallRecord>& journal) {
  for (const std::string_view entry : kManagedEntries) {
    const bool existed = entry_exists(destination / entry);
    const bool staged = entry_exists(staging / entry);
    if (existed) {
      // Made at the first entry in the way, so a destination without earlier entries gets no aside
      // folder.
      if (!aside) {
        auto made = create_free_folder(destination, ".replaced-" + compact_stamp(utc_timestamp()));
        if (!made) return Unexpected(std::move(made.error()));
        aside = *made;
      }
      if (auto moved = rename_no_replace(destination / entry, *aside / entry); !moved) {
        return Unexpected(entry_failed(ErrorCode::FileBusy, entry, moved.error()));
      }
    }
    // Recorded between the two moves: a failed move aside leaves no record to undo, while a failed
    // move in still gets its set-aside entry moved back.
    journal.push_back({std::string(entry), existed, staged});
    if (staged) {
      if (auto moved = rename_no_replace(staging / entry, destination / entry); !moved) {
        return Unexpected(entry_failed(ErrorCode::FileWriteFailed, entry, moved.error()));
      }
    }
  }
  return {};
}

void undo_install(const fs::path& destination, const fs::path& staging, const std::optional<fs::path>& aside,
                  const std::vector<InstallRecord>& journal) noexcept {
  for (auto record = journal.rbegin(); record != journal.rend(); ++record) {
    // The new entry has to go first, because the rename that brings the old one back does not
    // replace an existing name.
    if (record->moved_in) discard_path(destination / record->entry);
    if (aside && record->set_aside) {
      (void)rename_no_replace(*aside / record->entry, destination / record->entry);
    }
  }
  if (aside) {
    std::error_code ec;
    // An entry that could not be moved back keeps the folder from being empty, and so keeps the
    // folder.
    if (fs::is_empty(*aside, ec) && !ec) fs::remove(*aside, ec);
  }
  discard_path(staging);
}

}  // namespace dubdesk
