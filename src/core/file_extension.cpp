/*
 * Compares a name's extension with a list, and uses the same test to decide whether a name chosen
 * for saving can stay or must change.
 */
#include "core/file_extension.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/ascii_case.hpp"
#include "core/files.hpp"
#include "core/utf8.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

bool has_extension_in(const fs::path& path, std::span<const std::string_view> extensions) {
  const std::string ext = path.extension().string();
  // The extension includes its dot, so "a." yields just "." and is refused here.
  if (ext.size() < 2 || utf8_lossy(ext) != ext) return false;
  const std::string lower = ascii_lower(std::string_view(ext).substr(1));
  return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
}

Result<fs::path> save_target(const fs::path& chosen, std::string_view extension) {
  const std::string_view kinds[] = {extension};
  if (has_extension_in(chosen, kinds)) return chosen;
  fs::path target = chosen;
  // With "srt", "film.v2" becomes "film.srt", not "film.v2.srt".
  target.replace_extension("." + std::string(extension));
  std::error_code ec;
  // symlink_status looks at a link itself, so a link whose target is gone still counts as a taken
  // name.
  if (fs::exists(fs::symlink_status(target, ec))) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed)
                          .with_string("file", file_name_text(target))
                          .with_detail("a file of this name exists already"));
  }
  return target;
}

}  // namespace dubdesk
