#include "project/original_media.hpp"

#include "core/file_names.hpp"
#include "core/files.hpp"

namespace dubdesk {

bool is_openable_film_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty() || !path.is_absolute() || text.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && !ec;
}

std::optional<std::filesystem::path> original_media_path(const std::filesystem::path& project,
                                                         const Json& film) {
  constexpr std::string_view prefix = "source/";
  if (film.is_object()) {
    const auto source = film.find("source");
    if (source != film.end() && source->is_string()) {
      const std::string_view text = source->get_ref<const std::string&>();
      if (text.substr(0, prefix.size()) == prefix && is_plain_file_name(text.substr(prefix.size()))) {
        const auto linked = project / "source" / std::string(text.substr(prefix.size()));
        std::error_code ec;
        if (std::filesystem::is_regular_file(linked, ec)) return linked;
      }
    }
  }
  // A path recorded in a document reaches the tool only as a plain local file.
  auto original = read_json_file(project / "original.json");
  if (!original || !*original || !(*original)->is_object()) return std::nullopt;
  const auto path = (*original)->find("path");
  if (path == (*original)->end() || !path->is_string()) return std::nullopt;
  std::filesystem::path film_path(path->get<std::string>());
  if (!is_openable_film_path(film_path)) return std::nullopt;
  return film_path;
}

}  // namespace dubdesk
