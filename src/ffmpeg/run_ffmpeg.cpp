/*
 * Runs the tool in three ways that share one frame: build the command, start it, drain its error
 * output alongside, wait for the end and let `judged` turn exit code and text into a result. They
 * differ in the standard output: `run_ffmpeg` reads and drops it, `run_ffmpeg_cancellable` does
 * not pipe it and polls child and ticket, and `progress_run` reads it line by line. The drain has
 * to start before the caller waits or reads, or the tool could block on a full error pipe.
 */
#include "ffmpeg/run_ffmpeg.hpp"

#include <unicode/utf8.h>

#include <array>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>

#include "core/process/child_process.hpp"
#include "core/process/pipe_reader.hpp"
#include "core/process/stream_drain.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/ffmpeg_command.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "ffmpeg/progress_line.hpp"
#include "ffmpeg/tool_errors.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kProgressBuffer = 8192;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

AppError error_cancelled() { return error_new(ErrorCode::Cancelled); }

// Adds to the arguments `ffmpeg_command` has put in already: first `lead`, then the caller's.
ChildCommand tool_command(const std::filesystem::path& tool, std::initializer_list<const char*> lead,
                          const Args& args) {
  ChildCommand command = ffmpeg_command(tool);
  command.args.insert(command.args.end(), lead.begin(), lead.end());
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

// `U8_NEXT` moves `i` past one character and sets `c` below 0 for an ill-formed one. Its index is
// 32-bit, which is enough for a line from the progress buffer.
bool is_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The exit code judged, with the collected error output as text.
Result<std::string> judged(int code, std::string bytes) {
  std::string text = utf8_lossy(bytes);
  if (code != 0) return Unexpected(error_ffmpeg_failed(text));
  return text;
}

// Reads the progress channel line by line until its end. `take` gets each line; it answers
// false to stop at once (a cancel).
template <class Take>
bool read_progress_lines(UniqueFd& pipe, Take&& take) {
  std::array<std::uint8_t, kProgressBuffer> buffer;
  std::size_t held = 0;
  bool overlong = false;  // inside a line longer than the buffer: no progress line is
  PipeReader reader(pipe.get());
  const auto line_at = [&](std::size_t begin, std::size_t end) {
    std::string_view line(reinterpret_cast<const char*>(buffer.data()) + begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  for (;;) {
    // The bytes of a line that fills the buffer are dropped, and reading goes on until its line
    // feed clears `overlong`.
    if (held == buffer.size()) {
      overlong = true;
      held = 0;
    }
    const auto got = reader.read(std::span(buffer).subspan(held));
    // A failed read counts as the end of the channel, not as a cancel, so the caller still waits
    // for the tool and judges its exit code.
    if (!got) {
      if (got.error() == std::errc::interrupted) continue;
      pipe.reset();  // nothing more can be read: the tool must not block on a full pipe
      return true;
    }
    if (*got == 0) {
      if (held == 0 || overlong) return true;
      return take(line_at(0, held));
    }
    const std::size_t end = held + *got;
    std::size_t begin = 0;
    for (;;) {
      const auto* found = static_cast<const std::uint8_t*>(
          std::memchr(buffer.data() + begin, '\n', end - begin));
      if (found == nullptr) break;
      const std::size_t newline = static_cast<std::size_t>(found - buffer.data());
      if (overlong) {
        overlong = false;
      } else if (!take(line_at(begin, newline))) {
        return false;
      }
      begin = newline + 1;
    }
    // The two ranges may overlap, hence `memmove`. The unfinished line must start at 0 for the
    // next read to append to it.
    std::memmove(buffer.data(), buffer.data() + begin, end - begin);
    held = end - begin;
  }
}

Result<FfmpegStats> progress_run(const std::filesystem::path& tool, const Args& args,
                                 const std::function<void(double)>& on_time,
                                 const JobTicket* ticket) {
  ChildCommand command = tool_command(tool, {"-progress", "pipe:1", "-nostats"}, args);
  command.output = ChildStream::Pipe;
  command.error = ChildStream::Pipe;
  auto started = Child::start(command);
  if (!started) return Unexpected(error_ffmpeg_spawn(started.error()));
  Child& child = *started;
  StreamDrain errors;
  if (const auto failed = errors.start(std::move(child.error))) return Unexpected(error_io(failed));

  ProgressCounters counters;
  bool parsing = true;
  const bool finished = read_progress_lines(child.output, [&](std::string_view line) {
    // The ticket comes before `parsing`, so a cancel is still noticed after a bad line has ended
    // the parsing.
    if (ticket != nullptr && ticket->stale()) return false;
    if (!parsing) return true;
    if (!is_utf8(line)) {
      parsing = false;  // the rest is drained unread
      return true;
    }
    if (const auto out_time = read_progress_line(line, counters)) on_time(*out_time);
    return true;
  });
  // Killed before the drain is finished: a tool still running could hold its error stream open.
  if (!finished) {
    child.kill();
    errors.finish();
    return Unexpected(error_cancelled());
  }

  // Waited for only after the channel has ended, as a tool writing to an unread pipe might never
  // exit.
  const auto code = child.wait();
  if (!code) return Unexpected(error_io(code.error()));
  std::string bytes = errors.finish();
  // Asked before the exit code is judged, so a cancelled run reports the cancel even when the tool
  // failed.
  if (ticket != nullptr && ticket->stale()) return Unexpected(error_cancelled());
  auto text = judged(*code, std::move(bytes));
  if (!text) return Unexpected(std::move(text).error());
  // The loudness comes from the error text, the counters from the progress channel; a counter no
  // line has set stays 0.
  return FfmpegStats{
      .lufs = parse_lufs_summary(*text),
      .frames = counters.frames,
      .dup = counters.dup,
      .drop = counters.drop,
  };
}

}  // namespace

Result<std::string> run_ffmpeg(const std::filesystem::path& tool, const Args& args,
                               const std::optional<std::filesystem::path>& folder) {
  ChildCommand command = tool_command(tool, {}, args);
  command.folder = folder;
  command.output = ChildStream::Pipe;
  command.error = ChildStream::Pipe;
  auto started = Child::start(command);
  if (!started) return Unexpected(error_ffmpeg_spawn(started.error()));
  Child& child = *started;
  StreamDrain errors;
  if (const auto failed = errors.start(std::move(child.error))) return Unexpected(error_io(failed));

  // Nobody needs this output, but it must be emptied before the wait, or a tool with much to write
  // would block and never exit.
  drop_to_end(child.output);
  const auto code = child.wait();
  if (!code) return Unexpected(error_io(code.error()));
  return judged(*code, errors.finish());
}

Result<std::string> run_ffmpeg_cancellable(const std::filesystem::path& tool, const Args& args,
                                           const std::optional<std::filesystem::path>& folder,
                                           const std::optional<JobTicket>& ticket) {
  if (!ticket) return run_ffmpeg(tool, args, folder);
  if (ticket->stale()) return Unexpected(error_cancelled());

  ChildCommand command = tool_command(tool, {}, args);
  command.folder = folder;
  command.error = ChildStream::Pipe;
  auto started = Child::start(command);
  if (!started) return Unexpected(error_ffmpeg_spawn(started.error()));
  Child& child = *started;
  StreamDrain errors;
  if (const auto failed = errors.start(std::move(child.error))) return Unexpected(error_io(failed));

  for (;;) {
    // A missing outer value is a failed wait, an empty inner one a child still running. Asking
    // this before the ticket is what lets a finished run keep its result.
    const auto ended = child.try_wait();
    if (!ended) return Unexpected(error_io(ended.error()));
    if (*ended) return judged(**ended, errors.finish());
    if (ticket->stale()) {
      child.kill();
      errors.finish();
      return Unexpected(error_cancelled());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

Result<FfmpegStats> run_ffmpeg_progress(const std::filesystem::path& tool, const Args& args,
                                        const ProgressRange& sink) {
  // With no ticket no line can stop the reading, so this form never gives "cancelled". Capturing
  // `sink` by reference holds because the run blocks until it is over.
  return progress_run(
      tool, args,
      [&](double out_time) {
        sink.report(range_progress(out_time, sink.duration, sink.from, sink.to));
      },
      nullptr);
}

Result<FfmpegStats> run_ffmpeg_progress(const std::filesystem::path& tool, const Args& args,
                                        const ProgressStage& sink, const JobTicket& ticket) {
  return progress_run(
      tool, args,
      [&](double out_time) { sink.report(sink.stage, stage_progress(out_time, sink.duration)); },
      &ticket);
}

}  // namespace dubdesk
