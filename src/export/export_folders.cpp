/*
 * Finds the folder where an export dialog should start and checks the folder an export is to write
 * into. The first is only a suggestion, so every failure simply gives none, while the check
 * reports its errors.
 */
#include "export/export_folders.hpp"

#include <algorithm>
#include <system_error>

#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "core/utf8.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

std::optional<fs::path> project_origin_folder(const Studio& studio, std::string_view id) {
  const auto folder = project_dir(studio, id);
  if (!folder) return std::nullopt;
  const auto project = read_json_file(*folder / "project.json");
  if (!project || !*project) return std::nullopt;
  auto origin = json_text_member(**project, "origin");
  if (!origin) return std::nullopt;
  fs::path chosen(std::move(*origin));
  std::error_code ec;
  // The stored path may be out of date; with the error code a failed lookup gives false here
  // instead of throwing.
  if (!fs::is_directory(chosen, ec)) return std::nullopt;
  return chosen;
}

Result<fs::path> canonical_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path resolved = fs::canonical(folder, ec);
  if (ec) {
    return Unexpected(error_new(ErrorCode::FolderUnwritable)
                          .with_string("folder", utf8_lossy(folder.native()))
                          .with_detail(ec));
  }
  return resolved;
}

Result<fs::path> outside_project(const fs::path& destination, const fs::path& project) {
  auto target = canonical_folder(destination);
  if (!target) return target;
  const auto own = canonical_folder(project);
  if (!own) return Unexpected(own.error());
  // Canonical paths hold no "." or ".." and no trailing separator, so their components
  // compare as they are.
  const auto [own_end, target_end] =
      std::mismatch(own->begin(), own->end(), target->begin(), target->end());
  // The project's components all matched, so the target is that folder or lies below it. For
  // /a/film, /a/film/out is refused, while /a/film2 differs at the last component and /a ends too
  // early, so both pass.
  if (own_end == own->end()) return Unexpected(error_new(ErrorCode::DeliveryOwnFolder));
  return target;
}

}  // namespace dubdesk
