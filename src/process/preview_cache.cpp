#include "process/preview_cache.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace dubdesk {

namespace {

bool is_plain_render_name(std::string_view name) {
  if (name.size() > 80 || !name.ends_with(".wav") || name.starts_with(".") ||
      name.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_';
  });
}

}  // namespace

void prune_preview_cache(const std::filesystem::path& folder) {
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> renders;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    if (!is_plain_render_name(entries->path().filename().string())) continue;
    std::error_code entry_ec;
    if (!entries->is_regular_file(entry_ec)) continue;
    const auto written = entries->last_write_time(entry_ec);
    if (entry_ec) continue;
    renders.emplace_back(written, entries->path());
  }
  if (renders.size() <= kKeptPreviews) return;
  std::sort(renders.begin(), renders.end(), [](const auto& a, const auto& b) { return a > b; });
  for (std::size_t i = kKeptPreviews; i < renders.size(); ++i) {
    std::error_code ignored;
    std::filesystem::remove(renders[i].second, ignored);
  }
}

void touch_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
}

}  // namespace dubdesk
