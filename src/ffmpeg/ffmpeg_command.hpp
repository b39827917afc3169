#pragma once
// The start of every run of the FFmpeg tool.
#include <filesystem>

#include "core/process/child_process.hpp"

namespace dubdesk {

// The tool at `tool` with "-nostdin" "-hide_banner" as its first arguments and its input
// from the null device. Callers append their arguments, choose where its output and error
// output go and, where they need one, its working folder.
ChildCommand ffmpeg_command(const std::filesystem::path& tool);

}  // namespace dubdesk
