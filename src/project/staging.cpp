/*
 * Prepares a new project in a hidden folder inside the library and gives it its final name with a
 * single rename. create_staging_folder makes the folder with a marker file in it and returns the
 * object that owns it. commit_staging_folder takes that object over and renames the folder to the
 * id. An owner destroyed without a commit discards its folder, and sweep_staging_folders clears
 * marked folders that carry another process id.
 */
#include "project/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/last_error.hpp"
#include "core/time_stamp.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "project/project_dir.hpp"
#include "project/project_id.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The closing hyphen matters to the sweep: without it, process 12 would take ".import-123-" for
// its own.
std::string own_prefix() { return ".import-" + std::to_string(::getpid()) + "-"; }

AppError unwritable(const fs::path& folder, const std::error_code& ec) {
  return error_new(ErrorCode::FolderUnwritable)
      .with_string("folder", utf8_lossy(folder.native()))
      .with_detail(ec);
}

// Makes a folder of the name that did not exist before; two builds started in the same
// second get different folders because the second finds the name taken.
SysResult<fs::path> make_new_folder(const fs::path& library, const std::string& name) {
  // Tries name, name-2, name-3 and so on. mkdir is itself the test for a free name, so there is no
  // gap between looking and making; an error other than EEXIST ends the search.
  for (std::uint64_t number = 1;; ++number) {
    fs::path path = library / (number == 1 ? name : name + "-" + std::to_string(number));
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST) return tl::unexpected(last_error());
  }
}

}  // namespace

StagingFolder::StagingFolder(fs::path path) : path_(std::move(path)) {}

// The source's path is emptied, so its destructor discards nothing and the folder has one owner.
StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), committed_(other.committed_) {}

StagingFolder& StagingFolder::operator=(StagingFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far goes first, as its path is about to be overwritten and nothing else
    // would remove it.
    discard();
    path_ = std::exchange(other.path_, {});
    committed_ = other.committed_;
  }
  return *this;
}

StagingFolder::~StagingFolder() { discard(); }

void StagingFolder::discard() noexcept {
  if (committed_ || path_.empty()) return;
  discard_path(path_);
}

Result<StagingFolder> create_staging_folder(const ProjectRegistry& registry) {
  auto library = library_dir(registry);
  if (!library) return Unexpected(std::move(library.error()));
  const std::string name = own_prefix() + compact_stamp(utc_timestamp());
  std::error_code ec;
  fs::create_directories(*library, ec);
  if (ec) return Unexpected(unwritable(*library / name, ec));
  auto made = make_new_folder(*library, name);
  if (!made) return Unexpected(unwritable(*library / name, made.error()));
  // Owned from here on, so a failure to make the marker below removes the folder again on return.
  StagingFolder folder(std::move(*made));
  const fs::path marker = folder.path() / kStagingMarker;
  UniqueFd file(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file || file.close() != 0) return Unexpected(unwritable(folder.path(), last_error()));
  return folder;
}

Status commit_staging_folder(const ProjectRegistry& registry, StagingFolder folder,
                             std::string_view id) {
  auto library = library_dir(registry);
  if (!library) return Unexpected(std::move(library.error()));
  // An early look that spares the rename. An entry that appears after it is caught by the rename,
  // which does not replace, and gives the same error.
  if (library_entry_exists(*library, id)) return Unexpected(error_new(ErrorCode::ImportNameTaken));
  const fs::path target = *library / id;
  if (auto moved = rename_no_replace(folder.path(), target); !moved) {
    if (moved.error() == std::errc::file_exists) {
      return Unexpected(error_new(ErrorCode::ImportNameTaken));
    }
    return Unexpected(error_new(ErrorCode::ImportMove).with_detail(moved.error()));
  }
  // The folder now lives under the id, so the destructor must no longer act on the old path.
  folder.mark_committed();
  // Removed only after the rename: a process that ends before it leaves a folder that still has
  // its marker, which a later sweep needs to recognise it.
  discard_path(target / kStagingMarker);
  return {};
}

void sweep_staging_folders(const ProjectRegistry& registry) {
  auto library = library_dir(registry);
  if (!library) return;
  const std::string own = own_prefix();
  std::error_code ec;
  fs::directory_iterator entries(*library, ec);
  // increment reports a failure through ec instead of throwing, and the loop then ends with the
  // remaining entries left for another sweep.
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::path& entry = entries->path();
    const std::string name = file_name_text(entry);
    // Folders of this process are passed over, since a build in it may still be using them.
    if (!name.starts_with(".import-") || name.starts_with(own)) continue;
    std::error_code ignored;
    // The name alone is not enough: a folder without the marker is left in place.
    if (!fs::is_regular_file(entry / kStagingMarker, ignored)) continue;
    discard_path(entry);
  }
}

}  // namespace dubdesk
