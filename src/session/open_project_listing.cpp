#include "session/open_project_listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <tuple>

#include "core/unique_fd.hpp"
#include "core/wav_names.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

struct Listed {
  std::string name;
  std::string key;  // the line id of a take name, else the whole name
  std::uint32_t n = 0;
};

Json seconds_value(double seconds) {
  if (!std::isfinite(seconds)) return nullptr;
  const double rounded = std::round(seconds * 1000.0) / 1000.0;
  return std::isfinite(rounded) ? Json(rounded) : Json(nullptr);
}

}  // namespace

WavHead media_header_seconds(const fs::path& file) {
  // The name is opened once, refusing a link, a FIFO does not block the open, and the
  // header is read through that very descriptor, so a link swapped in after the check is
  // never followed.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return {};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return wav_header_seconds(fs::path("/proc/self/fd") / std::to_string(fd.get()));
}

Json list_wav_files(const fs::path& folder) {
  std::vector<Listed> listed;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return Json::array();
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    const fs::file_status status = entries->symlink_status(status_ec);
    if (status_ec || fs::is_directory(status) || fs::is_symlink(status)) continue;
    const std::string name = entries->path().filename().native();
    // Safe names are ASCII, so a kept name is valid text.
    if (!is_safe_wav_name(name)) continue;
    Listed item{name, name, 0};
    if (const auto take = parse_take_name(name)) {
      item.key = std::string(take->line);
      item.n = take->number;
    }
    listed.push_back(std::move(item));
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return std::tie(a.key, a.n, a.name) < std::tie(b.key, b.n, b.name);
  });
  Json out = Json::array();
  for (const Listed& item : listed) {
    out.push_back(Json{{"file", item.name},
                       {"seconds", seconds_value(media_header_seconds(folder / item.name).seconds)},
                       {"n", item.n}});
  }
  return out;
}

Json room_tone_seconds(const fs::path& project) {
  const fs::path file = project / "room-tone.wav";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return nullptr;
  const double seconds = media_header_seconds(file).seconds;
  return std::isfinite(seconds) ? Json(seconds) : Json(nullptr);
}

Json cue_keys_to_value(const std::unordered_map<std::string, std::string>& keys) {
  Json out = Json::object();
  for (const auto& [line, key] : keys) out[line] = key;
  return out;
}

}  // namespace dubdesk
