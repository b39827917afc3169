#include "session/open_project_original.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <system_error>

#include "core/files.hpp"
#include "core/utf8.hpp"
#include "project/original_media.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> kVideoExtensions = {".mp4", ".m4v", ".mov",
                                                               ".mkv", ".webm", ".avi"};

bool has_video_extension(const fs::path& path) {
  std::string extension = path.extension().native();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), extension) !=
         kVideoExtensions.end();
}

// The path original.json records when it is an absolute path of a video file of which
// nothing is left; empty otherwise.
std::string missing_original(const fs::path& project) {
  auto original = read_json_file(project / "original.json");
  if (!original || !*original || !(*original)->is_object()) return {};
  const auto recorded = (*original)->find("path");
  if (recorded == (*original)->end() || !recorded->is_string()) return {};
  const std::string& text = recorded->get_ref<const std::string&>();
  const fs::path path(text);
  if (text.find('\0') != std::string::npos || !path.is_absolute() || !has_video_extension(path)) {
    return {};
  }
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return {};
  return fs::exists(status) ? std::string() : text;
}

Json state(std::string_view name, std::string text) {
  return Json{{"state", name}, {"name", std::move(text)}};
}

}  // namespace

Json original_value(const fs::path& project, const Json& film) {
  if (const auto found = original_media_path(project, film)) {
    return state("here", utf8_lossy(found->native()));
  }
  std::string missing = missing_original(project);
  if (missing.empty()) return nullptr;
  return state("missing", std::move(missing));
}

}  // namespace dubdesk
