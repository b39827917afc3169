#include "ffmpeg/probe_cache.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

struct Stamp {
  std::uintmax_t size = 0;
  fs::file_time_type written;
  bool operator==(const Stamp&) const = default;
};

struct Kept {
  Stamp stamp;
  Probe probe;
};

// A handful of films at most are open in a session; past that the cache starts afresh.
constexpr std::size_t kMostKept = 16;

std::optional<Stamp> stamp_of(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::nullopt;
  const auto written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  return Stamp{size, written};
}

std::mutex kept_lock;
std::map<std::string, Kept> kept;

}  // namespace

Result<Probe> probe_media_once(const fs::path& tool, const fs::path& file) {
  const auto stamp = stamp_of(file);
  if (!stamp) return probe_media(tool, file);
  std::error_code error;
  const std::string key = fs::absolute(file, error).lexically_normal().string();
  {
    const std::lock_guard lock(kept_lock);
    const auto found = kept.find(key);
    if (found != kept.end() && found->second.stamp == *stamp) return found->second.probe;
  }
  // Probed without the lock: another file's probe need not wait for this one.
  auto probe = probe_media(tool, file);
  if (!probe) return probe;
  const std::lock_guard lock(kept_lock);
  if (kept.size() >= kMostKept) kept.clear();
  kept.insert_or_assign(key, Kept{*stamp, *probe});
  return probe;
}

}  // namespace dubdesk
