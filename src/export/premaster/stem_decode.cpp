/*
 * Runs the tool on one stem with a filter that fixes rate, layout and length, and copies its raw
 * float output through a pipe into the caller's writer. The result counts only when the tool exits
 * with 0 and the byte count matches the wanted frames exactly.
 */
#include "export/premaster/stem_decode.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/files.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kReadBytes = 8192;

// Copies the pipe into the writer to its end: the bytes copied, or the first failure.
tl::expected<std::uint64_t, std::error_code> copy_pipe(int pipe, FloatWavSink& writer) {
  std::uint8_t buffer[kReadBytes];
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t got = ::read(pipe, buffer, sizeof buffer);
    if (got < 0) {
      // A signal that interrupts the read is no failure; the read is simply repeated.
      if (errno == EINTR) continue;
      return tl::unexpected(std::error_code(errno, std::generic_category()));
    }
    if (got == 0) return copied;
    if (auto written = writer.write_all(std::span(buffer, static_cast<std::size_t>(got))); !written) {
      return tl::unexpected(written.error());
    }
    copied += static_cast<std::uint64_t>(got);
  }
}

}  // namespace

Status decode_stem_f32(const std::filesystem::path& tool, const std::filesystem::path& input,
                       bool stereo, std::uint64_t frames, FloatWavSink& writer) {
  const std::string count = std::to_string(frames);
  // Resampling comes first so that the length is counted in 48 kHz samples. Padding then lengthens
  // a short stem to the count and trimming cuts a long one to it.
  const std::string filter = std::string("aresample=48000,aformat=sample_fmts=flt:channel_layouts=") +
                             (stereo ? "stereo" : "mono") + ",apad=whole_len=" + count +
                             ",atrim=end_sample=" + count;
  auto child = FfmpegRun(tool, {"-loglevel", "error", "-i", input.string(), "-af", filter, "-f",
                                "f32le", "pipe:1"})
                   .spawn(ChildStream::Null, ChildStream::Pipe);
  if (!child) return Unexpected(std::move(child).error());
  if (!child->output) return Unexpected(error_internal("ffmpeg has no stdout"));
  UniqueFd output = std::move(child->output);
  const auto copied = copy_pipe(output.get(), writer);
  // Closed before the wait: if the copy stopped early, a tool still writing would otherwise block
  // on the full pipe and the wait would not end.
  output.reset();
  const auto exit = child->wait();
  const std::string name = file_name_text(input);
  if (!copied) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed).with_string("file", name).with_detail(copied.error()));
  }
  // Four bytes per sample: 48000 stereo frames must give 384000 bytes.
  const std::uint64_t wanted = frames * 4 * (stereo ? 2 : 1);
  if (exit && *exit == 0 && *copied == wanted) return {};
  return Unexpected(error_new(ErrorCode::MixBedUnreadable)
                        .with_detail(name + ": " + std::to_string(*copied) + " bytes for " + count + " frames"));
}

}  // namespace dubdesk
