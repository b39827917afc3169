#pragma once
// Where the program finds its own files on this machine.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// $XDG_DATA_HOME (when absolute), else $HOME/.local/share, joined with the identifier.
Result<std::filesystem::path> default_data_folder();

// The path of the running executable.
Result<std::filesystem::path> executable_path();

// "ffmpeg" beside the executable when that is a regular file, else the first executable
// regular file "ffmpeg" in the absolute folders of search_path (the form of PATH), else
// "ffmpeg.missing" with "path" = the full path looked for beside the executable.
Result<std::filesystem::path> find_ffmpeg(const std::filesystem::path& executable,
                                          std::string_view search_path);

}  // namespace dubdesk
