/*
 * Swaps a finished folder in as the project's "processed", then sweeps the set-aside folders
 * beside it. A failed swap returns before the sweep, so nothing is removed then.
 */
#include "process/processed_install.hpp"

#include <string_view>
#include <system_error>

#include "core/commit.hpp"
#include "core/diagnostics.hpp"
#include "core/files.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

namespace {

// Removes the folders that swaps of earlier versions moved aside. Failures change nothing
// for the install.
void remove_processed_old(const std::filesystem::path& project) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(project, ec);
  // ec is checked before the iterator is used, so a failed open or step ends the sweep and reaches
  // the warning below instead of throwing.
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
  constexpr std::string_view kCarried[] = {"preview"};
  if (auto replaced = replace_folder(next, project / "processed", kCarried); !replaced) {
    return Unexpected(error_new(ErrorCode::ProcessInstall).with_detail(replaced.error()));
  }
  // Returns nothing to check: the new folder already stands, so leftovers must not fail the
  // install.
  remove_processed_old(project);
  return {};
}

}  // namespace dubdesk
