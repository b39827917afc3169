/*
 * Writes one reply to a socket without ever blocking inside a send: a full socket buffer leads to
 * a bounded wait in poll. The head and the first stretch of body leave together in one gathered
 * send, and a file body then follows in read-and-send turns through one buffer. The first read
 * happens before any byte goes out, because only then can a failed read still become a different
 * reply.
 */
#include "media/reply_sender.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "media/http_head.hpp"

namespace dubdesk {
namespace {

// An error or hang-up also makes poll return above 0, so the next send is what reports it. An
// interrupted wait starts again with the full time.
bool wait_writable(int socket) {
  pollfd watched{socket, POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, kSendStallMilliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Either part may be empty. `first` is the first part with bytes left, and the loop ends once both
// parts are used up.
bool send_all(int socket, std::string_view head, std::string_view body) {
  std::array<iovec, 2> parts{iovec{const_cast<char*>(head.data()), head.size()},
                             iovec{const_cast<char*>(body.data()), body.size()}};
  std::size_t first = 0;
  while (first < parts.size()) {
    msghdr message{};
    message.msg_iov = parts.data() + first;
    message.msg_iovlen = parts.size() - first;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. MSG_DONTWAIT makes a full buffer return at once, so that the stall limit
    // applies.
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_writable(socket)) return false;
      continue;
    }
    if (sent < 0) return false;
    auto left = static_cast<std::size_t>(sent);
    // With a head of 200 bytes, a body of 1000 and 500 sent, the head is passed over, 300 is left,
    // and the body goes on from byte 300 with 700 to send.
    while (first < parts.size() && left >= parts[first].iov_len) {
      left -= parts[first].iov_len;
      ++first;
    }
    if (first < parts.size()) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

// Exactly `count` bytes at `offset` into the buffer's front; false when the file fails or
// ends before them.
bool read_exactly(int file, std::uint64_t offset, std::vector<char>& buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(file, buffer.data() + done, count - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // 0 is the end of the file, a failure here because the caller needs the full count.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool send_reply(int socket, const MediaReply& reply, bool head_only, bool close) {
  const FileStretch& stretch = reply.file;
  if (head_only || !stretch.file) {
    return send_all(socket, reply_head_text(reply, close), head_only ? std::string_view{} : reply.body);
  }
  // A stretch of 150000 bytes goes out as 65536, 65536 and 18928.
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, stretch.length)));
  std::uint64_t sent = 0;
  std::size_t count = buffer.size();
  if (!read_exactly(stretch.file.get(), stretch.first, buffer, count)) {
    const MediaReply failed = text_reply(500, "read failed");
    return send_all(socket, reply_head_text(failed, close), failed.body);
  }
  if (!send_all(socket, reply_head_text(reply, close), std::string_view(buffer.data(), count))) {
    return false;
  }
  sent += count;
  while (sent < stretch.length) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stretch.length - sent));
    if (!read_exactly(stretch.file.get(), stretch.first + sent, buffer, count) ||
        !send_all(socket, {}, std::string_view(buffer.data(), count))) {
      return false;
    }
    sent += count;
  }
  return true;
}

}  // namespace dubdesk
