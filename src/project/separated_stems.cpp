/*
 * Adds up the file sizes in a project's "stems" folder, and removes that folder by a rename
 * followed by a deletion.
 */
#include "project/separated_stems.hpp"

#include <unistd.h>

#include <string>

#include "core/commit.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

std::uint64_t separated_size(const fs::path& project) {
  std::error_code ec;
  fs::directory_iterator entries(project / "stems", ec);
  if (ec) return 0;
  std::uint64_t total = 0;
  for (const fs::directory_entry& entry : entries) {
    std::error_code failed;
    // is_regular_file follows links, so the separate link test is what keeps a linked file out of
    // the sum.
    if (!entry.is_regular_file(failed) || failed || entry.is_symlink(failed)) continue;
    const auto size = entry.file_size(failed);
    if (!failed) total += size;
  }
  return total;
}

Status remove_separated(const fs::path& project) {
  const fs::path stems = project / "stems";
  std::error_code ec;
  // Looks at the entry itself, so a link that leads nowhere still counts as present and is
  // removed.
  if (!fs::exists(fs::symlink_status(stems, ec))) return {};
  const fs::path aside = project / (".separate-gone-" + std::to_string(::getpid()));
  // The rename does not replace an existing entry, so a leftover here would make it fail.
  fs::remove_all(aside, ec);
  if (auto moved = rename_no_replace(stems, aside); !moved) {
    return Unexpected(error_new(ErrorCode::FileBusy).with_string("file", "stems").with_detail(moved.error()));
  }
  fs::remove_all(aside, ec);
  return {};
}

}  // namespace dubdesk
