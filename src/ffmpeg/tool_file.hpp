#pragma once
// A file that the tool writes: into a temporary file of its own in the folder (so that two
// writers never share one), forced to disk once the tool has ended. The caller moves it
// into place.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

// Runs the tool with the arguments `args_for` gives for the temporary file's path and
// answers that path; on a failure (the tool's, or "io") no temporary file is left.
Result<std::filesystem::path> tool_temp_file(
    const std::filesystem::path& tool, const std::filesystem::path& folder, std::string_view name,
    const std::function<Args(const std::filesystem::path&)>& args_for);

}  // namespace dubdesk
