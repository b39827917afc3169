/*
 * Names and bounds the cached preview files. The modification time serves as the time of last use:
 * touch_file renews it and prune_preview_cache deletes by it, so a reused file that is not touched
 * ages out as if it were unused.
 */
#include "process/preview_cache.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "core/digest.hpp"
#include "core/wav_names.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

fs::path preview_cache_dir(const fs::path& project) {
  return project / "processed" / "preview" / ".cache";
}

std::string short_digest(std::string_view text) { return sha1_hex(text).substr(0, 10); }

void prune_preview_cache(const fs::path& folder) {
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> previews;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!is_safe_wav_name(path.filename().native())) continue;
    std::error_code time_failed;
    const fs::file_time_type time = fs::last_write_time(path, time_failed);
    // A file whose time cannot be read is left out of the list, so it is neither counted nor
    // deleted.
    if (!time_failed) previews.emplace_back(time, path);
  }
  if (previews.size() <= kPreviewCacheSize) return;
  // Newest first, so everything from index 24 on is the oldest part. Of 30 previews the last 6 go.
  std::sort(previews.begin(), previews.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = kPreviewCacheSize; i < previews.size(); ++i) {
    std::error_code ignored;
    fs::remove(previews[i].second, ignored);
  }
}

void touch_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
}

}  // namespace dubdesk
