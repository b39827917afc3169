#pragma once
// Upkeep of a preview cache folder: the newest renders are kept, the others age out.
#include <cstddef>
#include <filesystem>

namespace dubdesk {

inline constexpr std::size_t kKeptPreviews = 24;

// Keeps the 24 newest plain render files of the folder (names of at most 80 bytes of ASCII
// letters, digits, "-", "." and "_", ending in ".wav", not starting with "." and without
// ".."); deletes the other renders. Never fails.
void prune_preview_cache(const std::filesystem::path& folder);

// Sets the file's modification time to now, so a reused render stays among the kept ones.
// Failures are ignored.
void touch_file(const std::filesystem::path& path);

}  // namespace dubdesk
