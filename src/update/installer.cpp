/*
 * Puts a downloaded release in the place of the installed folder. The archive is unpacked by the
 * system's tar into a hidden sibling folder, the executable is looked for there, and only then are
 * the folders swapped. Until that swap the installed folder is not touched, so a bad archive costs
 * no more than the staging folder.
 */
#include "update/installer.hpp"

#include <cstdlib>
#include <system_error>

#include "core/commit.hpp"
#include "core/process/child_process.hpp"

namespace dubdesk {
namespace installer_detail {

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

tl::expected<void, std::string> unpack(const std::filesystem::path& archive,
                                       const std::filesystem::path& into) {
  const char* path = std::getenv("PATH");
  const auto tar = find_program("tar", path ? path : "/usr/bin:/bin");
  if (!tar) return tl::unexpected(std::string("tar was not found"));
  ChildCommand command;
  command.program = *tar;
  // Unpacked files belong to the user who runs the install, and the umask applies to their modes,
  // whatever the archive recorded.
  command.args = {"-xzf", archive.string(), "-C", into.string(), "--no-same-owner",
                  "--no-same-permissions"};
  auto child = Child::start(command);
  if (!child) return tl::unexpected("tar did not start: " + child.error().message());
  auto code = child->wait();
  if (!code) return tl::unexpected("tar: " + code.error().message());
  if (*code != 0) return tl::unexpected("tar ended with " + std::to_string(*code));
  return {};
}

}  // namespace installer_detail

tl::expected<std::filesystem::path, std::string> install_release(
    const std::filesystem::path& archive, const std::filesystem::path& install_folder,
    std::string_view executable_name) {
  using installer_detail::remove_quietly;
  const std::filesystem::path parent = install_folder.parent_path();
  const std::string name = install_folder.filename().string();
  const auto staging = parent / ("." + name + ".new");
  // For /opt/studio the staging folder is /opt/.studio.new. One left by an earlier run must go
  // first: create_directory reports no error for an existing folder, and old files would mix with
  // the new.
  remove_quietly(staging);

  std::error_code ec;
  std::filesystem::create_directory(staging, ec);
  if (ec) return tl::unexpected("cannot make " + staging.string() + ": " + ec.message());
  auto unpacked = installer_detail::unpack(archive, staging);
  const auto executable = staging / std::string(executable_name);
  // symlink_status does not follow links, so a link with the executable's name is refused, as is a
  // folder.
  if (unpacked && !std::filesystem::is_regular_file(std::filesystem::symlink_status(executable, ec))) {
    unpacked = tl::unexpected("the release holds no " + std::string(executable_name));
  }
  if (!unpacked) {
    remove_quietly(staging);
    return tl::unexpected(unpacked.error());
  }
  if (auto replaced = replace_folder(staging, install_folder); !replaced) {
    return tl::unexpected("cannot put the new version in place: " + replaced.error().message());
  }
  return install_folder / std::string(executable_name);
}

}  // namespace dubdesk
