#pragma once
// A rename that fails instead of replacing: a plain rename silently replaces an existing
// file or empty folder at the target.
#include <filesystem>

#include "core/files.hpp"

namespace dubdesk {

// Moves `from` to `to`; EEXIST when anything exists at `to`, which is then left alone.
SysResult<void> rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace dubdesk
