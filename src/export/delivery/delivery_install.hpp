#pragma once
// Puts a staged delivery in place: each managed entry of the staging folder moves into the
// destination, and an earlier delivery's entry standing in the way moves first into one
// ".replaced-<stamp>" folder made for the run. Every entry handled gets a journal record, so
// a failed installation can be undone; other entries of the destination are never touched.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

struct InstallRecord {
  std::string entry;
  bool set_aside = false;  // it existed in the destination and went to the aside folder
  bool moved_in = false;   // it existed in the staging folder and went to the destination
  bool operator==(const InstallRecord&) const = default;
};

// `aside` (none on entry) and `journal` (empty on entry) are filled as the moves happen and
// stay valid after a failure. Failures: the aside folder's "folder.unwritable" or
// "folder.noFreeName"; "file.busy" ("file", "detail") when an existing entry cannot be
// moved aside; "file.writeFailed" ("file", "detail") when a staged one cannot be moved in.
Status install_delivery(const std::filesystem::path& destination, const std::filesystem::path& staging,
                        std::optional<std::filesystem::path>& aside, std::vector<InstallRecord>& journal);

// After a failed installation: from the last record to the first, what moved in is removed
// and what was set aside moves back; then an emptied aside folder and the staging folder go.
// Failures change nothing for the caller.
void undo_install(const std::filesystem::path& destination, const std::filesystem::path& staging,
                  const std::optional<std::filesystem::path>& aside,
                  const std::vector<InstallRecord>& journal) noexcept;

}  // namespace dubdesk
