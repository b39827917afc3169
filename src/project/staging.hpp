#pragma once
// Hidden staging folders in which new projects are built before one rename puts them in
// place under their id, so a half-built project never stands in the library.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

// The empty file that marks a folder as a staging folder for the sweep.
inline constexpr std::string_view kStagingMarker = ".halvorne-staging";

// A folder being built; dropped without a commit, it is removed with all it holds.
class StagingFolder {
 public:
  explicit StagingFolder(std::filesystem::path path);
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&& other) noexcept;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }
  bool committed() const { return committed_; }
  // The folder has been moved into place: the drop leaves it alone.
  void mark_committed() { committed_ = true; }

 private:
  void discard() noexcept;
  std::filesystem::path path_;  // empty once moved from
  bool committed_ = false;
};

// A new folder ".import-<pid>-<stamp>" in the library (a number is appended when a build
// of the same second holds the name), holding the marker. The errors of library_dir;
// "folder.unwritable" ("folder": the full path, "detail") when the folder or the marker
// cannot be made.
Result<StagingFolder> create_staging_folder(const ProjectRegistry& registry);

// Moves the folder into the library under the id and removes its marker. The errors of
// library_dir; "import.nameTaken" when an entry of that name exists (also one that
// appears during the move); "import.move" ("detail") when the move fails. The folder is
// removed on every failure.
Status commit_staging_folder(const ProjectRegistry& registry, StagingFolder folder,
                             std::string_view id);

// Removes the marked staging folders of other processes from the library; those of this
// process (builds that may still run) and unmarked folders stay. Never fails.
void sweep_staging_folders(const ProjectRegistry& registry);

}  // namespace dubdesk
