/*
 * Cuts a stretch out of a project's reference track by running the tool and returning its standard
 * output as raw bytes. Folder, file, stretch and tool are checked in that order, and the first
 * that fails decides the error.
 */
#include "import/reference_audio.hpp"

#include <fmt/format.h>

#include <cmath>
#include <system_error>

#include "project/project_dir.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

// Both -ss and -t stand before -i and so apply to the input: 12.5 to 20 gives "-ss 12.500 -t
// 7.500".
Args reference_excerpt_args(const fs::path& file, double from, double to) {
  return {"-loglevel", "error", "-ss", fmt::format("{:.3f}", from), "-t",
          fmt::format("{:.3f}", to - from), "-i", file.string(), "-map", "0:a:0", "-ac", "1",
          "-ar", "48000", "-f", "f32le", "pipe:1"};
}

Result<std::string> reference_audio(const Studio& studio, std::string_view id, double from,
                                    double to) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  const fs::path file = *folder / "reference.m4a";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Unexpected(error_new(ErrorCode::ImportNoReference));
  // Values that are not finite go first, and an empty or reversed stretch fails too; 0 to 600
  // passes, 0 to 600.5 does not.
  if (!std::isfinite(from) || !std::isfinite(to) || from < 0 || !(from < to) ||
      to - from > kMaxReferenceStretch) {
    return Unexpected(error_invalid("a reference stretch is up to 10 minutes"));
  }
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());

  // The error output is not part of any answer.
  auto ended = FfmpegRun(*studio.ffmpeg, reference_excerpt_args(file, from, to))
                   .discard_errors()
                   .to_bytes();
  if (!ended) return Unexpected(std::move(ended).error());
  if (ended->code != 0) return Unexpected(error_new(ErrorCode::ImportReferenceUnreadable));
  return std::move(ended->output);
}

}  // namespace dubdesk
