/*
 * Fetches frames from a project's picture as raw pixels and joins them into one body. The request
 * is checked first, then the project folder, the picture file and the tool, so the cheap refusals
 * come before a process is started. The tool then runs once per time, one run after another, and
 * its bytes are appended in the order asked. The first run that fails ends the call, and the
 * stills gathered so far are dropped with it.
 */
#include "picture/stills.hpp"

#include <fmt/format.h>

#include "core/files.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

Args still_args(const std::filesystem::path& picture, double seconds, std::int64_t height) {
  // One decoding thread: a single frame gains nothing from more, and each costs its start.
  return {"-loglevel", "error", "-threads", "1", "-ss", fmt::format("{:.6f}", seconds), "-i",
          picture.string(), "-map", "0:v:0", "-frames:v", "1", "-vf",
          fmt::format("scale=-2:{}", height), "-pix_fmt", "rgba", "-f", "rawvideo", "pipe:1"};
}

namespace {

bool valid_request(const std::vector<double>& times, std::int64_t height) {
  if (times.empty() || times.size() > kMaxStills) return false;
  if (height < 1 || height > kMaxStillHeight) return false;
  for (const double t : times) {
    if (t < 0) return false;
  }
  return true;
}

AppError unreadable() {
  return error_new(ErrorCode::MediaFramesUnreadable).with_string("file", "picture.mp4");
}

}  // namespace

Result<std::string> picture_stills(const Studio& studio, std::string_view id,
                                   const std::vector<double>& times, std::int64_t height) {
  if (!valid_request(times, height)) {
    return Unexpected(error_invalid(fmt::format(
        "stills: 1 to {} times, none negative, at a height of 1 to {} px", kMaxStills,
        kMaxStillHeight)));
  }
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  const std::filesystem::path picture = *folder / "picture.mp4";
  // A project without a picture is a success with an empty body. This comes before the tool check,
  // so such a project gets the same answer when the tool is missing.
  if (!is_existing_file(picture)) return std::string();
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  // The width is not known here, so a whole frame can only be recognised as a whole number of
  // pixel columns. At a height of 90 a column is 360 bytes, and a still 160 wide is 57600 bytes,
  // or 160 columns.
  const std::size_t column = static_cast<std::size_t>(height) * 4;  // one pixel wide
  std::string body;
  std::size_t size = 0;  // the first still's bytes, which every later one must match
  for (const double t : times) {
    auto ended = FfmpegRun(*studio.ffmpeg, still_args(picture, t, height)).discard_errors().to_bytes();
    if (!ended) return Unexpected(std::move(ended).error());
    const std::string& still = ended->output;
    if (ended->code != 0 || still.empty() || still.size() % column != 0) return Unexpected(unreadable());
    // Zero can only mean that no still was kept yet, since empty output was refused just above.
    if (size == 0) size = still.size();
    if (still.size() != size) return Unexpected(unreadable());
    body += still;
  }
  return body;
}

}  // namespace dubdesk
