/*
 * Renames one take file into or out of the trash folder. The name is checked before it becomes
 * part of a path, and the trash folder is made in both directions.
 */
#include "takes/take_trash.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include "core/commit.hpp"
#include "core/file_names.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

Status move_take_file(const fs::path& project, std::string_view file, TrashMove direction) {
  if (!parse_take_name(file)) return Unexpected(error_invalid("bad take name"));
  const fs::path takes = project / "takes";
  const fs::path trash = takes / "trash";
  if (const std::error_code made = create_folder_all(trash)) {
    return Unexpected(error_io(made));
  }
  const std::string name(file);
  const bool to_trash = direction == TrashMove::ToTrash;
  const fs::path from = (to_trash ? takes : trash) / name;
  const fs::path to = (to_trash ? trash : takes) / name;
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as taken. If the look-up
  // itself fails, the name counts as free and the rename decides.
  const bool taken = fs::exists(fs::symlink_status(to, ec));
  auto moved = taken ? SysResult<void>(tl::unexpected(std::make_error_code(std::errc::file_exists)))
                     : rename_no_replace(from, to);
  if (moved) return {};
  // Reached both from the look-up above and from a file that appeared between it and the rename.
  if (moved.error() == std::errc::file_exists) {
    return Unexpected(error_new(ErrorCode::TakeNameTaken));
  }
  return Unexpected(error_new(ErrorCode::TakeMoveFailed).with_detail(moved.error().message()));
}

}  // namespace dubdesk
