#include "session/silent_picture.hpp"

#include <system_error>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "ffmpeg/tool_file.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// Copies the first video stream of `source` alone, with the index at the front. The
// temporary file's name does not end in ".mp4", so the container is named.
Args silent_picture_args(const fs::path& source, const fs::path& output) {
  return {"-y", "-v", "error", "-i", source.string(), "-map", "0:v:0", "-c", "copy",
          "-movflags", "+faststart", "-f", "mp4", output.string()};
}

}  // namespace

Status ensure_silent_picture(const fs::path& tool, const fs::path& folder) {
  const fs::path proxy = folder / "picture.mp4";
  const fs::path silent = folder / kSilentPicture;
  std::error_code proxy_error;
  std::error_code silent_error;
  const auto proxy_time = fs::last_write_time(proxy, proxy_error);
  const auto silent_time = fs::last_write_time(silent, silent_error);
  if (!proxy_error && !silent_error && silent_time >= proxy_time) return {};

  auto path = tool_temp_file(tool, folder, kSilentPicture, [&](const fs::path& output) {
    return silent_picture_args(proxy, output);
  });
  const auto fail = [](const AppError& cause) -> Status {
    return Unexpected(error_new(ErrorCode::ProjectTimeline).with_detail(cause));
  };
  if (!path) return fail(path.error());
  if (auto committed = commit_file(*path, silent, Commit::Replace); !committed) {
    return fail(error_io(committed.error()));
  }
  return {};
}

}  // namespace dubdesk
