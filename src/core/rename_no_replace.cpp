/*
 * The kernel checks the target and renames in one step, so no other process can create the target
 * between the two.
 */
#include "core/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

namespace dubdesk {

SysResult<void> rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return tl::unexpected(std::error_code(errno, std::system_category()));
  }
  return {};
}

}  // namespace dubdesk
