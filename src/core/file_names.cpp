/*
 * Checks bare file names and creates folders; the outcome of create_folder_all can go straight
 * into folder_error, which builds an error only for a failure.
 */
#include "core/file_names.hpp"

namespace dubdesk {

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  return name.find('\0') == std::string_view::npos;
}

std::error_code create_folder_all(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // If the look itself fails, is_directory has set ec, and the last test keeps that error instead
  // of overwriting it.
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  return ec;
}

Status folder_error(const std::error_code& outcome, const std::filesystem::path& folder) {
  if (!outcome) return {};
  return Unexpected(error_new(ErrorCode::FolderUnwritable)
                        .with_string("folder", folder.string())
                        .with_detail(outcome));
}

}  // namespace dubdesk
