/*
 * Runs the worker with two helper threads: one writes the samples to its input, the other collects
 * its output, and the calling thread polls for exit and cancellation. Writing and reading must go
 * on side by side, since a full pipe blocks whoever writes to it. The collected answer comes back
 * through a promise and is parsed after both threads are joined. When the call ends early the
 * threads are detached, so they own everything they use.
 */
#include "auto/diarize/diarize_child.hpp"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "core/process/child_process.hpp"
#include "core/utf8.hpp"

namespace dubdesk {
namespace {

// The samples are sent as the raw bytes of the float vector, so the byte order of this machine is
// the one the worker receives.
static_assert(std::endian::native == std::endian::little, "the worker reads little-endian samples");

constexpr std::size_t kFeedBlockSamples = 16384;  // 65536 bytes per write
// Also the longest sleep before a finished worker is noticed.
constexpr auto kWorkerPoll = std::chrono::milliseconds(50);

AppError worker_failure(std::string_view detail) {
  return error_new(ErrorCode::AutoDiarize).with_detail(detail);
}

// Writes the samples block by block and closes the pipe, which is the worker's end of
// input. The first failing write (the worker died or closed its input) ends it silently.
void feed(UniqueFd input, const SharedSamples& samples) {
  const char* bytes = reinterpret_cast<const char*>(samples->data());
  const std::size_t total = samples->size() * sizeof(float);
  for (std::size_t at = 0; at < total;) {
    // The last block may be shorter: 20000 samples are 80000 bytes, sent as 65536 and then 14464.
    const std::size_t block = std::min(total - at, kFeedBlockSamples * sizeof(float));
    for (std::size_t done = 0; done < block;) {
      // A pipe may accept only part of a block, so the inner loop goes on from the bytes already
      // taken.
      const ssize_t n = ::write(input.get(), bytes + at + done, block - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
    at += block;
  }
}

// The worker's whole answer, or the failure's text.
struct Answer {
  std::string text;
  // When set, the text is not parsed.
  std::optional<std::string> error;
};

Answer drain(const UniqueFd& output) {
  Answer answer;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(output.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {{}, std::error_code(errno, std::system_category()).message()};
    // Zero means end of file: no process holds the writing end open any more.
    if (n == 0) break;
    answer.text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // Checked on the whole answer, because one character's bytes can be split between two reads.
  if (utf8_lossy(answer.text) != answer.text) answer.error = "stream did not contain valid UTF-8";
  return answer;
}

std::vector<std::string> worker_args(const DiarizeRequest& request) {
  // The arguments after the flag are told apart by position alone. An unset number of voices is
  // sent as 0.
  return {"--diarize", request.segmentation_model.string(), request.embedding_model.string(),
          std::to_string(request.voices.value_or(0))};
}

}  // namespace

Result<std::vector<DiarizeSegment>> diarize_child(const DiarizeRequest& request, SharedSamples samples,
                                                  const JobTicket& ticket) {
  ChildCommand command;
  command.program = request.executable;
  command.args = worker_args(request);
  command.input = ChildStream::Pipe;
  command.output = ChildStream::Pipe;
  SysResult<Child> started = Child::start(command);
  if (!started) return Unexpected(worker_failure(started.error().message()));
  Child child = std::move(*started);

  // The thread takes over the pipe end and a share of the samples, so it can outlive this call.
  // The lambda is mutable because feed() takes the pipe end by move.
  std::thread writer(
      [input = std::move(child.input), samples = std::move(samples)]() mutable { feed(std::move(input), samples); });
  std::promise<Answer> answer_promise;
  std::future<Answer> answer = answer_promise.get_future();
  std::thread reader([output = std::move(child.output), promise = std::move(answer_promise)]() mutable {
    try {
      promise.set_value(drain(output));
    } catch (...) {
      // An exception leaving the thread would end the program; stored here, it is thrown again by
      // answer.get().
      promise.set_exception(std::current_exception());
    }
  });

  for (;;) {
    // Looked at before the exit status, so a cancelled job reports that even if its worker has
    // just finished.
    if (ticket.stale()) {
      // Killing the worker breaks both pipes, so the threads end by themselves.
      child.kill();
      // Destroying a thread that is neither joined nor detached ends the program, and joining here
      // would make the caller wait.
      writer.detach();
      reader.detach();
      return Unexpected(error_cancelled());
    }
    SysResult<std::optional<int>> exited = child.try_wait();
    if (!exited) {
      child.kill();
      writer.detach();
      reader.detach();
      return Unexpected(error_io(exited.error()));
    }
    // The exit code itself is not used; the answer decides. A worker that dies without output
    // leaves an empty text, which the parser reports as a crash.
    if (exited->has_value()) break;
    std::this_thread::sleep_for(kWorkerPoll);
  }

  writer.join();
  reader.join();
  Answer outcome;
  try {
    outcome = answer.get();
  } catch (...) {
    return Unexpected(worker_failure("the reader crashed"));
  }
  if (outcome.error) return Unexpected(worker_failure(*outcome.error));
  return parse_diarize_answer(outcome.text);
}

}  // namespace dubdesk
