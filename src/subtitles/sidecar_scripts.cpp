/*
 * Searches the film's own folder for subtitle files that share its name. Trouble while reading the
 * folder is not reported; it merely gives fewer files or none.
 */
#include "subtitles/sidecar_scripts.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/file_extension.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

std::vector<fs::path> sidecar_scripts(const fs::path& film) {
  std::vector<fs::path> found;
  const fs::path folder = film.parent_path();
  const std::string stem = unicode_lower(utf8_lossy(film.stem().string()));
  if (folder.empty() || stem.empty()) return found;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return found;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (!has_extension_in(path, kSidecarExtensions)) continue;
    const std::string name = unicode_lower(utf8_lossy(path.filename().string()));
    // For "Film.mkv" the stem is "film": "film.en.srt" passes, but "film2.srt" has a '2' where the
    // dot must stand. The length test comes first so that the index stays inside the name.
    if (name.size() <= stem.size() || !name.starts_with(stem) || name[stem.size()] != '.') continue;
    std::error_code kind;
    if (!fs::is_regular_file(path, kind)) continue;
    found.push_back(path);
  }
  // Sorted before the cut, so which files are kept does not depend on the order the folder lists
  // them in.
  std::sort(found.begin(), found.end());
  if (found.size() > kMaxSidecarScripts) found.resize(kMaxSidecarScripts);
  return found;
}

}  // namespace dubdesk
