#pragma once
// Starting a desktop program that outlives the command which started it.
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.hpp"

namespace dubdesk {

// Starts the program (looked up in the absolute folders of PATH) with the arguments and
// does not wait for it; a thread of its own reaps it when it ends. It is not told to die
// with the studio and reads and writes the null device. The system error when it cannot
// be started.
SysResult<void> start_detached(const std::string& program, const std::vector<std::string>& args);

// Opens the folder in the desktop's file manager through xdg-open.
SysResult<void> open_in_file_manager(const std::filesystem::path& folder);

}  // namespace dubdesk
