#include "process/processed_install.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/diagnostics.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "library/project_dir.hpp"
#include "process/folder_counter.hpp"

namespace dubdesk {

namespace {

// A single rename in the file system; the folders' contents are never copied.
std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

// Removes the folders earlier swaps moved aside. Failures change nothing for the install.
void remove_processed_old(const std::filesystem::path& project) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(project, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    if (is_processed_old(entries->path())) discard_path(entries->path());
  }
  if (ec) {
    diagnostics("dubdesk::process")
        ->warn("the replaced processed folders were not removed: {}", ec.message());
  }
}

}  // namespace

Status install_processed(const std::filesystem::path& project, const std::filesystem::path& next) {
  const auto processed = project / "processed";
  const auto old = project / (".processed-old-" + compact_stamp(utc_timestamp()) + "-" +
                              std::to_string(next_folder_number()));
  std::error_code ec;
  const bool moved_aside = std::filesystem::exists(std::filesystem::symlink_status(processed, ec));
  if (moved_aside) {
    if (const auto failed = rename_entry(processed, old)) {
      return Unexpected(error_new(ErrorCode::ProcessBusy).with_detail(failed));
    }
  }
  if (const auto failed = rename_entry(next, processed)) {
    if (moved_aside) (void)rename_entry(old, processed);
    return Unexpected(error_new(ErrorCode::ProcessInstall).with_detail(failed));
  }
  if (moved_aside) (void)rename_entry(old / "preview", processed / "preview");
  remove_processed_old(project);
  return {};
}

}  // namespace dubdesk
