/*
 * Finds a project's original film by trying two records in turn. The film document is asked first;
 * once it gives a plain link name and the "source" folder exists, the answer is settled there,
 * found or not. Otherwise original.json is read, and its path must pass checks on the text alone
 * before the disk is asked. That order lets a film that has vanished be told apart from a path
 * that was not acceptable to begin with.
 */
#include "project/original_media.hpp"

#include <algorithm>
#include <system_error>

#include "core/file_extension.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// The name after "source/" when film.json links the film into the project's own folder.
std::optional<std::string> linked_name(const Json& film) {
  constexpr std::string_view prefix = "source/";
  if (!film.is_object()) return std::nullopt;
  const auto source = film.find("source");
  if (source == film.end() || !source->is_string()) return std::nullopt;
  const std::string_view text = source->get_ref<const std::string&>();
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view name = text.substr(prefix.size());
  if (!is_plain_file_name(name)) return std::nullopt;
  return std::string(name);
}

// The linked file when it resolves to a regular file that stays inside "source": a link
// that leads out of the project's folder is not the project's film.
std::optional<fs::path> inside_source(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path real_file = fs::canonical(folder / name, ec);
  if (ec) return std::nullopt;
  // Compares whole path components, so /p/source2/a.mp4 does not pass as lying inside /p/source.
  // Both paths are canonical by now, with links and dots resolved; the file is inside when the
  // folder's components run out without a mismatch.
  const auto inside = std::mismatch(real_folder.begin(), real_folder.end(), real_file.begin(),
                                    real_file.end());
  if (inside.first != real_folder.end()) return std::nullopt;
  if (!fs::is_regular_file(real_file, ec) || ec) return std::nullopt;
  return folder / name;
}

}  // namespace

bool is_video_file(const fs::path& path) { return has_extension_in(path, kVideoExtensions); }

bool is_openable_film_path(const fs::path& path) {
  const std::string& text = path.native();
  // The system call below reads the path up to its first NUL, so with one inside, the file tested
  // would not be the one the text names.
  if (text.empty() || !path.is_absolute() || text.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return fs::is_regular_file(path, ec) && !ec;
}

OriginalMedia original_media_path(const fs::path& project, const Json& film) {
  if (const auto name = linked_name(film)) {
    std::error_code ec;
    const fs::path folder = project / "source";
    if (fs::is_directory(folder, ec) && !ec) return {inside_source(folder, *name), std::nullopt};
  }
  auto original = read_json_file(project / "original.json");
  if (!original || !*original || !(*original)->is_object()) return {};
  const auto path = (*original)->find("path");
  if (path == (*original)->end() || !path->is_string()) return {};
  const std::string& text = path->get_ref<const std::string&>();
  const fs::path film_path(text);
  // A relative path or one like /films/a.txt gives an empty result, while /films/a.mp4 with no
  // file behind it goes on and is reported as missing.
  if (text.find('\0') != std::string::npos || !film_path.is_absolute() ||
      !is_video_file(film_path)) {
    return {};
  }
  if (is_openable_film_path(film_path)) return {film_path, std::nullopt};
  return {std::nullopt, text};
}

}  // namespace dubdesk
