/*
 * Hands a workbook to a child process and collects its answer, both through pipes. One poll loop
 * writes the input and reads the output side by side, since writing everything first could leave
 * both processes waiting on full pipes. Once the output ends, a second loop waits for the exit
 * code. Both loops share one deadline, and the answer is returned only after exit code 0.
 */
#include "script/sheets/xls_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/process/child_process.hpp"
#include "script/documents/document_zip.hpp"
#include "script/sheets/xls_answer.hpp"

namespace dubdesk {
namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so 0.3 ms left gives 1, and 0 means the deadline has been reached.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads errno, so call it straight after the read or write. An interrupted call counts as one to
// repeat.
bool would_block(ssize_t result) {
  return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

AppError too_slow(const XlsWorker& worker) {
  return corrupt_document("the legacy workbook reader ran past " +
                          std::to_string(worker.time_limit.count()) + " ms");
}

}  // namespace

Result<std::string> ask_xls_worker(const XlsWorker& worker, std::string_view bytes) {
  ChildCommand command;
  command.program = worker.program;
  command.args = worker.args;
  command.input = ChildStream::Pipe;
  command.output = ChildStream::Pipe;
  auto started = Child::start(command);
  if (!started) {
    return Unexpected(error_internal("cannot start the legacy workbook reader: " +
                                     started.error().message()));
  }
  // Leaving by any path kills and reaps the child.
  Child& child = *started;
  const Clock::time_point deadline = Clock::now() + worker.time_limit;
  // Neither end may block: a worker that stops reading or writing must not outlast its limit.
  ::fcntl(child.input.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(child.output.get(), F_SETFL, O_NONBLOCK);
  // With nothing to send, closing the pipe now gives the worker its end of input.
  if (bytes.empty()) child.input.reset();

  std::string answer;
  char chunk[1 << 16];
  while (child.output) {
    const int wait = milliseconds_left(deadline);
    if (wait == 0) return Unexpected(too_slow(worker));
    // A closed input is passed as descriptor -1, which poll ignores and reports with revents 0.
    pollfd watched[2] = {{child.output.get(), POLLIN, 0},
                         {child.input ? child.input.get() : -1, POLLOUT, 0}};
    if (::poll(watched, 2, wait) < 0 && errno != EINTR) {
      return Unexpected(error_internal("cannot wait for the legacy workbook reader"));
    }
    if (watched[1].revents != 0) {
      const ssize_t n = ::write(child.input.get(), bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      // Written out, or the worker stopped reading (it answers for itself then).
      if (bytes.empty() || (n <= 0 && !would_block(n))) child.input.reset();
    }
    if (watched[0].revents != 0) {
      const ssize_t n = ::read(child.output.get(), chunk, sizeof chunk);
      if (n > 0) answer.append(chunk, static_cast<std::size_t>(n));
      // Checked after each chunk, so the answer overshoots the bound by at most 65536 bytes before
      // it is refused.
      if (answer.size() > kXlsAnswerBytes) {
        return Unexpected(corrupt_document("the legacy workbook reader answered too much"));
      }
      if (n == 0 || (n < 0 && !would_block(n))) child.output.reset();
    }
  }
  // The output can end while input is still unsent; closing this end keeps the worker from waiting
  // for more.
  child.input.reset();

  for (;;) {
    // The outer result tells whether waiting worked; the inner one stays empty while the child
    // runs.
    const auto ended = child.try_wait();
    if (!ended) return Unexpected(error_internal("cannot wait for the legacy workbook reader"));
    if (*ended) {
      if (**ended != 0) {
        return Unexpected(corrupt_document("the legacy workbook reader ended with code " +
                                           std::to_string(**ended)));
      }
      return answer;
    }
    if (milliseconds_left(deadline) == 0) return Unexpected(too_slow(worker));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace dubdesk
