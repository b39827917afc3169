#pragma once
// The runtime folder of the single-instance lock and socket: $XDG_RUNTIME_DIR (per user,
// private), else the data folder.
#include <filesystem>

namespace dubdesk {

std::filesystem::path user_runtime_folder(const std::filesystem::path& data_folder);

}  // namespace dubdesk
