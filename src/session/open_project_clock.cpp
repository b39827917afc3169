#include "session/open_project_clock.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/files.hpp"
#include "core/json/number.hpp"
#include "core/rename_no_replace.hpp"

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
  // Each render has a file of its own, so two opens of one project never write into the
  // same temporary file.
  auto temp = create_temp_file(folder, "clock.mp4");
  if (!temp) return Unexpected(timeline_error(error_io(temp.error())));
  const fs::path path = temp->path;
  const auto fail = [&path](const AppError& cause) -> Status {
    discard_path(path);
    return Unexpected(timeline_error(cause));
  };
  if (auto ran = FfmpegRun(tool, clock_video_args(fps, frames, path)).run(); !ran) {
    return fail(ran.error());
  }
  // The tool wrote through its own descriptor; this one forces the same file to disk.
  if (auto finished = finish_temp_file(std::move(*temp), {}); !finished) {
    return fail(error_io(finished.error()));
  }
  auto moved = rename_no_replace(path, folder / "clock.mp4");
  if (!moved) {
    if (moved.error() == std::errc::file_exists) {
      // A concurrent open finished its render first; both show the same frames.
      discard_path(path);
      return {};
    }
    return fail(error_io(moved.error()));
  }
  return {};
}

}  // namespace dubdesk
