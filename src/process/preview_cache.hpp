#pragma once
// The preview cache ("processed/preview/.cache"): files named after a digest of what they
// were rendered from, kept as a least-recently-used store of a bounded size.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace dubdesk {

// How many previews the cache keeps.
inline constexpr std::size_t kPreviewCacheSize = 24;

// The cache folder of a project folder.
std::filesystem::path preview_cache_dir(const std::filesystem::path& project);

// The first 10 lowercase hex digits of the SHA-1 of the text.
std::string short_digest(std::string_view text);

// Keeps the kPreviewCacheSize most recently modified files whose names pass
// is_safe_wav_name and deletes the other such files; everything else in the folder is left.
// Failures to list, to read a time or to delete are passed over.
void prune_preview_cache(const std::filesystem::path& folder);

// Sets the file's modification time to now, so a reused render stays among the kept ones.
// Failures are ignored.
void touch_file(const std::filesystem::path& path);

}  // namespace dubdesk
