#include "media/media_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <future>

#include "core/digest.hpp"
#include "media/http_head.hpp"

namespace dubdesk {
namespace {

// Threads serve connections; more than this many at once are closed unanswered.
constexpr std::size_t kMaxConnections = 128;
// An idle keep-alive connection is closed after this long.
constexpr int kIdleMilliseconds = 60'000;
constexpr std::size_t kSecretBytes = 16;

bool send_all(int fd, std::string_view head, std::string_view body) {
  std::array<iovec, 2> parts{iovec{const_cast<char*>(head.data()), head.size()},
                             iovec{const_cast<char*>(body.data()), body.size()}};
  std::size_t first = 0;
  while (first < parts.size()) {
    msghdr message{};
    message.msg_iov = parts.data() + first;
    message.msg_iovlen = parts.size() - first;
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return false;
    auto left = static_cast<std::size_t>(sent);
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

// More bytes of the request stream; false at its end, on an error or when idle too long.
bool read_more(int fd, std::string& buffer) {
  pollfd watched{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, kIdleMilliseconds);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  std::array<char, 8192> chunk{};
  ssize_t got = 0;
  do {
    got = ::recv(fd, chunk.data(), chunk.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  buffer.append(chunk.data(), static_cast<std::size_t>(got));
  return true;
}

}  // namespace

struct MediaServer::Connection {
  int fd = -1;
  std::atomic<bool> done{false};
  std::thread thread;
};

Result<std::unique_ptr<MediaServer>> MediaServer::start(MediaWorkers::Serve serve) {
  std::array<unsigned char, kSecretBytes> secret{};
  if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) {
    return Unexpected(error_internal("no random bytes for the media secret"));
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return Unexpected(error_io(std::error_code(errno, std::system_category())));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener, SOMAXCONN) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    const std::error_code failure(errno, std::system_category());
    ::close(listener);
    return Unexpected(error_io(failure));
  }
  return std::unique_ptr<MediaServer>(new MediaServer(
      listener, ntohs(address.sin_port), hex_lower(std::span<const std::uint8_t>(secret)),
      std::move(serve)));
}

MediaServer::MediaServer(int listener, int port, std::string secret, MediaWorkers::Serve serve)
    : listener_(listener),
      host_("127.0.0.1:" + std::to_string(port)),
      secret_(std::move(secret)),
      origin_("http://" + host_),
      base_(origin_ + "/" + secret_ + "/"),
      workers_(std::make_unique<MediaWorkers>(std::move(serve))),
      acceptor_([this] { accept_loop(); }) {}

MediaServer::~MediaServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& connection : connections_) ::shutdown(connection->fd, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  // A connection waiting for its reply ends once a worker has served it.
  for (auto& connection : connections_) connection->thread.join();
  workers_.reset();
}

void MediaServer::use_studio(std::shared_ptr<const Studio> studio) {
  std::lock_guard lock(mutex_);
  studio_ = std::move(studio);
}

void MediaServer::accept_loop() {
  while (true) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      return;
    }
    connections_.remove_if([](const std::unique_ptr<Connection>& connection) {
      if (!connection->done) return false;
      connection->thread.join();
      return true;
    });
    if (connections_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    auto& connection = *connections_.emplace_back(std::make_unique<Connection>());
    connection.fd = fd;
    connection.thread = std::thread([this, &connection] { run_connection(connection); });
  }
}

void MediaServer::run_connection(Connection& connection) {
  std::string buffer;
  bool open = true;
  while (open) {
    std::size_t end = buffer.find("\r\n\r\n");
    while (end == std::string::npos && buffer.size() <= kMaxRequestHead &&
           read_more(connection.fd, buffer)) {
      end = buffer.find("\r\n\r\n");
    }
    if (end == std::string::npos) {
      if (buffer.size() > kMaxRequestHead) {
        send_all(connection.fd, reply_head_text(text_reply(400, "bad request"), true), "bad request");
      }
      break;
    }
    const auto head = parse_request_head(std::string_view(buffer).substr(0, end));
    buffer.erase(0, end + 4);
    if (!head) {
      send_all(connection.fd, reply_head_text(text_reply(400, "bad request"), true), "bad request");
      break;
    }
    const MediaReply reply = answer(*head);
    open = !closes_after_reply(*head);
    const std::string_view body = head->method == "HEAD" ? std::string_view{} : reply.body;
    open = send_all(connection.fd, reply_head_text(reply, !open), body) && open;
  }
  {
    std::lock_guard lock(mutex_);
    // Shut down and closed under the lock, so the destructor never shuts a reused number.
    ::shutdown(connection.fd, SHUT_RDWR);
    ::close(connection.fd);
    connection.fd = -1;
  }
  connection.done = true;
}

MediaReply MediaServer::answer(const HttpRequestHead& head) {
  // The secret first, compared in constant time, then the exact Host.
  const std::string_view target = head.target;
  const bool secret_ok = target.size() > secret_.size() + 1 && target[0] == '/' &&
                         CRYPTO_memcmp(target.data() + 1, secret_.data(), secret_.size()) == 0 &&
                         target[secret_.size() + 1] == '/';
  const std::string* host = find_header(head.headers, "Host");
  if (!secret_ok || host == nullptr || *host != host_) return text_reply(404, "not found");

  std::shared_ptr<const Studio> studio;
  {
    std::lock_guard lock(mutex_);
    studio = studio_;
  }
  auto promise = std::make_shared<std::promise<MediaReply>>();
  std::future<MediaReply> reply = promise->get_future();
  workers_->studio_protocol(
      studio.get(),
      SchemeRequest{head.method, std::string(target.substr(secret_.size() + 1)), head.headers},
      [promise = std::move(promise)](MediaReply answer) { promise->set_value(std::move(answer)); });
  try {
    return reply.get();
  } catch (const std::future_error&) {
    // The worker failed while serving and dropped the request.
    return MediaReply{500, {}, {}};
  }
}

}  // namespace dubdesk
