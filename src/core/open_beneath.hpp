#pragma once
// Opening a file beneath a folder without following any link on the way: a link anywhere
// in the relative path (a linked project folder, a linked subfolder, a linked file) makes
// the open fail, so what is served or read stays inside the folder's own tree.
#include <string_view>

#include "core/unique_fd.hpp"

namespace dubdesk {

// Opens `relative` ("/"-separated, no leading "/") beneath the open folder `folder` with
// the open flags `flags` (O_CLOEXEC and O_NOFOLLOW are always added). Uses openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or open_beneath_stepwise where the kernel lacks
// it. An empty descriptor on any failure (errno tells why).
UniqueFd open_beneath(int folder, std::string_view relative, int flags);

// The same, one component at a time with O_NOFOLLOW: empty, "." and ".." components are
// refused, every folder on the way is opened as a folder and never through a link.
UniqueFd open_beneath_stepwise(int folder, std::string_view relative, int flags);

}  // namespace dubdesk
