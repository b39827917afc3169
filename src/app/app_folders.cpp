/*
 * Works out where the data folder, the running executable and ffmpeg lie, from environment
 * variables, /proc and the disk. The functions keep no state of their own and report failure
 * through Result, so the caller decides which missing path is fatal.
 */
#include "app/app_folders.hpp"

#include <cstdlib>
#include <system_error>

#include "core/process/child_process.hpp"
#include "core/utf8.hpp"
#include "generated/app_identity.hpp"

namespace dubdesk {
namespace {

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path count as false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

Result<std::filesystem::path> default_data_folder() {
  const std::filesystem::path identifier{std::string(identity::kIdentifier)};
  if (const char* data_home = std::getenv("XDG_DATA_HOME")) {
    std::filesystem::path base(data_home);
    // An empty or relative value is passed over without an error, and HOME decides instead.
    if (base.is_absolute()) return base / identifier;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Unexpected(error_internal("no data folder: neither XDG_DATA_HOME nor HOME is set"));
  }
  return std::filesystem::path(home) / ".local" / "share" / identifier;
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Unexpected(error_io(ec));
  return path;
}

Result<std::filesystem::path> find_ffmpeg(const std::filesystem::path& executable,
                                          std::string_view search_path) {
  // For /opt/studio/app this is /opt/studio/ffmpeg, and a regular file there wins over
  // search_path.
  const auto beside = executable.parent_path() / "ffmpeg";
  if (is_plain_file(beside)) return beside;
  if (auto found = find_program("ffmpeg", search_path)) return *found;
  return Unexpected(error_new(ErrorCode::FfmpegMissing).with_string("path", utf8_lossy(beside.string())));
}

}  // namespace dubdesk
