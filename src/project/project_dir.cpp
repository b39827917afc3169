/*
 * Turns the registry's library state into folder paths and hands failures on as errors. Callers
 * get copies, so a path already returned does not change when another library is chosen.
 */
#include "project/project_dir.hpp"

#include <system_error>

#include "project/project_id.hpp"

namespace dubdesk {

Result<std::filesystem::path> library_dir(const ProjectRegistry& registry) {
  auto library = registry.library.read();
  if (!library) return Unexpected(std::move(library.error()));
  // One star reaches the guard, two the optional, three the path.
  if (!**library) return Unexpected(error_new(ErrorCode::LibraryNotChosen));
  return ***library;
}

Result<std::filesystem::path> project_dir(const ProjectRegistry& registry, std::string_view id) {
  // Checked before the join below, where an absolute path would replace the library folder.
  if (!is_project_id(id)) return Unexpected(error_invalid("bad project id"));
  auto library = library_dir(registry);
  if (!library) return library;
  std::filesystem::path folder = *library / id;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(folder / "project.json", ignored)) {
    return Unexpected(error_new(ErrorCode::ProjectMissing));
  }
  return folder;
}

bool is_processed_old(const std::filesystem::path& entry) {
  return file_name_text(entry).starts_with(".processed-old-");
}

}  // namespace dubdesk
