#include "import/reference_audio.hpp"

#include <fmt/format.h>

#include <cmath>
#include <system_error>

#include "core/process/child_process.hpp"
#include "core/process/pipe_reader.hpp"
#include "core/process/stream_drain.hpp"
#include "ffmpeg/ffmpeg_command.hpp"
#include "ffmpeg/tool_errors.hpp"
#include "library/project_dir.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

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
  if (!std::isfinite(from) || !std::isfinite(to) || from < 0 || !(from < to) ||
      to - from > kMaxReferenceStretch) {
    return Unexpected(error_invalid("a reference stretch is up to 10 minutes"));
  }
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());

  ChildCommand command = ffmpeg_command(*studio.ffmpeg);
  const Args args = reference_excerpt_args(file, from, to);
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.output = ChildStream::Pipe;
  command.error = ChildStream::Pipe;
  auto child = Child::start(command);
  if (!child) return Unexpected(error_ffmpeg_spawn(child.error()));
  StreamDrain errors;
  if (const auto failed = errors.start(std::move(child->error))) {
    return Unexpected(error_io(failed));
  }
  std::string samples = read_to_end(child->output);
  const auto code = child->wait();
  errors.finish();  // the error output is not part of any answer
  if (!code) return Unexpected(error_io(code.error()));
  if (*code != 0) return Unexpected(error_new(ErrorCode::ImportReferenceUnreadable));
  return samples;
}

}  // namespace dubdesk
