#include "session/open_project_clock.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/json/number.hpp"
#include "ffmpeg/tool_file.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// round(2 × fps), halves away from zero, saturating into 0..2^64-1, then at least 1.
std::uint64_t group_of_pictures(double fps) {
  const double doubled = std::round(2.0 * fps);
  if (!(doubled > 0)) return 1;
  if (doubled >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(doubled), 1);
}

AppError timeline_error(const AppError& cause) {
  return error_new(ErrorCode::ProjectTimeline).with_detail(cause);
}

}  // namespace

Args clock_video_args(double fps, std::uint64_t frames, const fs::path& output) {
  // The temporary file's name does not end in ".mp4", so the container is named.
  return {"-y",
          "-v",
          "error",
          "-f",
          "lavfi",
          "-i",
          "color=c=black:s=16x16:r=" + plain_number_text(fps),
          "-frames:v",
          std::to_string(std::max<std::uint64_t>(frames, 1)),
          "-c:v",
          "libx264",
          "-preset",
          "ultrafast",
          "-pix_fmt",
          "yuv420p",
          "-g",
          std::to_string(group_of_pictures(fps)),
          "-movflags",
          "+faststart",
          "-f",
          "mp4",
          output.string()};
}

Status make_clock_video(const fs::path& tool, const fs::path& folder, double fps,
                        std::uint64_t frames) {
  auto path = tool_temp_file(tool, folder, "clock.mp4", [&](const fs::path& output) {
    return clock_video_args(fps, frames, output);
  });
  if (!path) return Unexpected(timeline_error(path.error()));
  auto committed = commit_file(*path, folder / "clock.mp4", Commit::NoReplace);
  // A concurrent open that finished its render first shows the same frames.
  if (!committed && committed.error() != std::errc::file_exists) {
    return Unexpected(timeline_error(error_io(committed.error())));
  }
  return {};
}

}  // namespace dubdesk
