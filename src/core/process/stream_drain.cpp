/*
 * A second thread appends the pipe's bytes to a string until the stream ends, a call fails or the
 * wake pipe becomes readable. The string is that thread's alone until it is joined, which is why
 * finish joins before moving it out.
 */
#include "core/process/stream_drain.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace dubdesk {

StreamDrain::~StreamDrain() {
  if (!thread_.joinable()) return;
  const char stop = 1;
  // The thread polls without a timeout, so without this byte the join could last as long as the
  // child keeps its pipe open.
  while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

std::error_code StreamDrain::start(UniqueFd pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {errno, std::system_category()};
  wake_read_.reset(ends[0]);
  wake_write_.reset(ends[1]);
  // Set before the thread starts, because run reads it at once.
  pipe_ = std::move(pipe);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& failure) {
    pipe_.reset();
    return failure.code();
  }
  return {};
}

std::string StreamDrain::finish() {
  if (thread_.joinable()) thread_.join();
  return std::move(bytes_);
}

void StreamDrain::run() {
  std::array<char, 65536> buffer;
  std::array<pollfd, 2> watched{pollfd{pipe_.get(), POLLIN, 0}, pollfd{wake_read_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) return;  // the owner gave up: leave the pipe to it
    // A hang-up or error also sets revents, and the read below then reports it.
    if (watched[0].revents == 0) continue;
    const ssize_t got = ::read(pipe_.get(), buffer.data(), buffer.size());
    if (got > 0) {
      bytes_.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0) {
      return;
    } else if (errno != EINTR && errno != EAGAIN) {
      break;
    }
  }
  pipe_.reset();
}

}  // namespace dubdesk
