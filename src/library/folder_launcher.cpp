/*
 * Starts desktop programs that keep running without the caller: the program is looked up in PATH,
 * started as a child and then detached.
 */
#include "library/folder_launcher.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/process/child_process.hpp"

namespace dubdesk {

SysResult<void> start_detached(const std::string& program, const std::vector<std::string>& args) {
  // getenv gives null when PATH is unset, so an empty search path stands in for it below.
  const char* search_path = std::getenv("PATH");
  const auto found = find_program(program, search_path ? search_path : "");
  if (!found) return tl::unexpected(std::error_code(ENOENT, std::system_category()));
  ChildCommand command;
  command.program = *found;
  command.args = args;
  // Together with detach() this lets the program live on: the file manager stays open when the
  // studio ends.
  command.dies_with_parent = false;
  auto child = Child::start(command);
  if (!child) return tl::unexpected(child.error());
  if (const auto failed = child->detach()) return tl::unexpected(failed);
  return {};
}

SysResult<void> open_in_file_manager(const std::filesystem::path& folder) {
  return start_detached("xdg-open", {folder.string()});
}

}  // namespace dubdesk
