#include "ffmpeg/tool_file.hpp"

#include "core/files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

Result<fs::path> tool_temp_file(const fs::path& tool, const fs::path& folder, std::string_view name,
                                const std::function<Args(const fs::path&)>& args_for) {
  auto temp = create_temp_file(folder, name);
  if (!temp) return Unexpected(error_io(temp.error()));
  const fs::path path = temp->path;
  if (auto ran = FfmpegRun(tool, args_for(path)).run(); !ran) {
    discard_path(path);
    return Unexpected(std::move(ran.error()));
  }
  // The tool wrote through its own descriptor; this one forces the same file to disk.
  if (auto finished = finish_temp_file(std::move(*temp), {}); !finished) {
    return Unexpected(error_io(finished.error()));
  }
  return path;
}

}  // namespace dubdesk
