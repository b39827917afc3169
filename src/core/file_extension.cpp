#include "core/file_extension.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/files.hpp"
#include "core/utf8.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

bool has_extension_in(const fs::path& path, std::span<const std::string_view> extensions) {
  std::string ext = path.extension().string();
  if (ext.size() < 2 || utf8_lossy(ext) != ext) return false;
  ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

Result<fs::path> save_target(const fs::path& chosen, std::string_view extension) {
  const std::string_view kinds[] = {extension};
  if (has_extension_in(chosen, kinds)) return chosen;
  fs::path target = chosen;
  target.replace_extension("." + std::string(extension));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed)
                          .with_string("file", file_name_text(target))
                          .with_detail("a file of this name exists already"));
  }
  return target;
}

}  // namespace dubdesk
