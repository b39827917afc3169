/*
 * Builds command lines for the tool, runs them as child processes and turns their end into
 * results. The setters only store options; the running methods build the command from them and
 * start the child. One path waits for the exit alone, the other pipes the output to a reader, and
 * bytes, floats and progress are readers on that second path. A non-zero exit is an ordinary
 * result of the "to_" methods but an error of run and run_progress.
 */
#include "ffmpeg/ffmpeg_run.hpp"

#include <poll.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "core/process/child_process.hpp"
#include "core/process/pipe_reader.hpp"
#include "core/process/stream_drain.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "ffmpeg/output_floats.hpp"
#include "ffmpeg/output_lines.hpp"
#include "ffmpeg/progress_line.hpp"
#include "ffmpeg/tool_errors.hpp"

namespace dubdesk {
namespace {

// About the longest a cancel goes unnoticed while to_null waits for the child.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// U8_NEXT moves the index on and gives a negative value for an ill-formed sequence. Empty text
// passes.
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

// The output pipe read under the run's ticket: once the ticket is stale every read fails.
class TicketedOutput : public ByteReader {
 public:
  TicketedOutput(int fd, const std::optional<JobTicket>& ticket) : fd_(fd), pipe_(fd), ticket_(ticket) {}

  // Under a ticket the read waits for the pipe in steps of 10 ms, looking at the ticket in
  // between, so a tool that writes nothing for long is still stopped by a cancel.
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override {
    // Without a ticket the loop is skipped and the read simply blocks. A poll that times out or is
    // interrupted comes back here to look at the ticket again.
    while (ticket_) {
      if (ticket_->stale()) {
        // Remembered because a reader may take the failed read for a plain end; output_run asks
        // for this flag afterwards.
        cancelled_ = true;
        return tl::unexpected(std::make_error_code(std::errc::operation_canceled));
      }
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, 10);
      // Bytes, the end or a failure: the read tells which.
      if (polled > 0 || (polled < 0 && errno != EINTR)) break;
    }
    return pipe_.read(into);
  }

  bool cancelled() const { return cancelled_; }

 private:
  int fd_;
  PipeReader pipe_;
  // Refers to the run's own optional, so the run must outlive this reader.
  const std::optional<JobTicket>& ticket_;
  bool cancelled_ = false;
};

// The run's child with its error output being drained (when it is kept).
struct Started {
  Child child;
  StreamDrain errors;
  bool draining = false;

  std::string finish_errors() { return draining ? errors.finish() : std::string(); }
};

// When errors are kept, draining begins at once, before anyone waits for the child; otherwise a
// tool with much to say could fill the pipe and block.
Result<std::unique_ptr<Started>> start(ChildCommand command, bool keep_errors) {
  command.error = keep_errors ? ChildStream::Pipe : ChildStream::Null;
  auto child = Child::start(command);
  if (!child) return Unexpected(error_ffmpeg_spawn(child.error()));
  auto started = std::unique_ptr<Started>(new Started{std::move(*child), {}, false});
  if (keep_errors) {
    if (const auto failed = started->errors.start(std::move(started->child.error))) {
      return Unexpected(error_io(failed));
    }
    started->draining = true;
  }
  return started;
}

}  // namespace

FfmpegRun::FfmpegRun(std::filesystem::path tool, Args args)
    : tool_(std::move(tool)), args_(std::move(args)) {}

FfmpegRun& FfmpegRun::in_folder(std::filesystem::path folder) {
  folder_ = std::move(folder);
  return *this;
}

FfmpegRun& FfmpegRun::under(const JobTicket& ticket) {
  ticket_ = ticket;
  return *this;
}

FfmpegRun& FfmpegRun::discard_errors() {
  keep_errors_ = false;
  return *this;
}

FfmpegRun& FfmpegRun::detail_lines(std::size_t lines) {
  detail_lines_ = lines;
  return *this;
}

FfmpegRun& FfmpegRun::prober() {
  prober_ = true;
  return *this;
}

// With the progress arguments as lead, {"-i", "a.wav", "b.wav"} becomes -nostdin -hide_banner
// -progress pipe:1 -nostats -protocol_whitelist file,pipe -i a.wav b.wav. The whitelist is an
// input option, so it has to stand before each "-i" it covers. The prober is taken from the tool's
// folder and runs without -nostdin.
ChildCommand FfmpegRun::command(const Args& lead) const {
  ChildCommand command;
  command.program = prober_ ? tool_.parent_path() / "ffprobe" : tool_;
  command.args = {"-hide_banner"};
  if (!prober_) command.args.insert(command.args.begin(), "-nostdin");
  command.args.insert(command.args.end(), lead.begin(), lead.end());
  for (const std::string& arg : args_) {
    // Inputs may come from outside (a package's picture): a playlist or a reference
    // posing as a film may name only local files and pipes, never another protocol.
    if (arg == "-i") command.args.insert(command.args.end(), {"-protocol_whitelist", "file,pipe"});
    command.args.push_back(arg);
  }
  command.folder = folder_;
  return command;
}

// The detail stays empty for exit code 0; the full error text is kept either way.
FfmpegExit FfmpegRun::exit_of(int code, const std::string& error_bytes) const {
  FfmpegExit exit;
  exit.code = code;
  exit.errors = utf8_lossy(error_bytes);
  if (code != 0) exit.detail = failure_detail(exit.errors, detail_lines_);
  return exit;
}

Result<FfmpegExit> FfmpegRun::to_null() const {
  if (ticket_) {
    if (auto live = ticket_->check(); !live) return Unexpected(std::move(live).error());
  }
  auto started = start(command({}), keep_errors_);
  if (!started) return Unexpected(std::move(started).error());
  Child& child = (*started)->child;
  // With no ticket there is nothing to watch for, so a blocking wait is enough.
  if (!ticket_) {
    const auto code = child.wait();
    if (!code) return Unexpected(error_io(code.error()));
    return exit_of(*code, (*started)->finish_errors());
  }
  for (;;) {
    const auto ended = child.try_wait();
    if (!ended) return Unexpected(error_io(ended.error()));
    // Asked before the ticket, so a tool that has already ended gives its exit even if a cancel
    // came meanwhile.
    if (*ended) return exit_of(**ended, (*started)->finish_errors());
    if (ticket_->stale()) {
      child.kill();
      return Unexpected(error_cancelled());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The reader runs on the calling thread and should read to the end: once it returns, the pipe is
// closed and a tool still writing loses its output.
Result<FfmpegExit> FfmpegRun::output_run(const Args& lead, const OutputReader& reader) const {
  if (ticket_) {
    if (auto live = ticket_->check(); !live) return Unexpected(std::move(live).error());
  }
  ChildCommand piped = command(lead);
  piped.output = ChildStream::Pipe;
  auto started = start(std::move(piped), keep_errors_);
  if (!started) return Unexpected(std::move(started).error());
  Child& child = (*started)->child;

  TicketedOutput output(child.output.get(), ticket_);
  reader(output);
  if (output.cancelled()) {
    child.kill();
    return Unexpected(error_cancelled());
  }
  // Closed before the wait, so a tool with output left meets a broken pipe instead of blocking on
  // a full one.
  child.output.reset();
  const auto code = child.wait();
  if (!code) return Unexpected(error_io(code.error()));
  std::string error_bytes = (*started)->finish_errors();
  // Here a cancel wins over the exit code, even when it came after the last read.
  if (ticket_ && ticket_->stale()) return Unexpected(error_cancelled());
  return exit_of(*code, error_bytes);
}

// Hands the running child to the caller, who must read its output and wait for it. The ticket is
// not consulted, and the error output is dropped because nobody here would drain it.
Result<Child> FfmpegRun::spawn(ChildStream input, ChildStream output) const {
  ChildCommand command = this->command({});
  command.input = input;
  command.output = output;
  command.error = ChildStream::Null;
  auto child = Child::start(command);
  if (!child) return Unexpected(error_ffmpeg_spawn(child.error()));
  return std::move(*child);
}

Result<FfmpegExit> FfmpegRun::to_reader(const OutputReader& reader) const {
  return output_run({}, reader);
}

Result<FfmpegExit> FfmpegRun::to_bytes() const {
  std::string bytes;
  auto exit = output_run({}, [&bytes](ByteReader& output) { bytes = read_to_end(output); });
  // The bytes are attached whatever the exit code, so callers must look at the code before using
  // them.
  if (exit) exit->output = std::move(bytes);
  return exit;
}

Result<FfmpegExit> FfmpegRun::to_floats(
    const std::function<void(std::span<const float>)>& take) const {
  return output_run({}, [&take](ByteReader& output) { read_floats(output, take); });
}

// Gives the tool's error text on success, which is empty after discard_errors.
Result<std::string> FfmpegRun::run() const {
  auto exit = to_null();
  if (!exit) return Unexpected(std::move(exit).error());
  if (exit->code != 0) return Unexpected(error_ffmpeg_failed(exit->detail));
  return std::move(exit->errors);
}

// The progress lines take the tool's standard output, so the arguments must send the media
// elsewhere. The loudness summary is read from the error output and needs it to be kept.
Result<FfmpegStats> FfmpegRun::run_progress(const ProgressShare& share,
                                            const ProgressSink& sink) const {
  ProgressCounters counters;
  bool parsing = true;
  auto exit = output_run({"-progress", "pipe:1", "-nostats"}, [&](ByteReader& output) {
    read_lines(output, [&](std::string_view line) {
      // Reading goes on after parsing has stopped, so the tool can finish; the counters keep the
      // values they had.
      if (!parsing) return;
      if (!is_utf8(line)) {
        parsing = false;  // the rest is drained unread
        return;
      }
      if (const auto out_time = read_progress_line(line, counters)) {
        sink(share.stage, done_share(*out_time, share.duration));
      }
    });
  });
  if (!exit) return Unexpected(std::move(exit).error());
  if (exit->code != 0) return Unexpected(error_ffmpeg_failed(exit->detail));
  return FfmpegStats{
      .lufs = parse_lufs_summary(exit->errors),
      .frames = counters.frames,
      .dup = counters.dup,
      .drop = counters.drop,
  };
}

}  // namespace dubdesk
