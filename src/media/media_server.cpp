#include "media/media_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>

#include "core/digest.hpp"
#include "media/http_head.hpp"
#include "media/reply_sender.hpp"

namespace dubdesk {
namespace {

// Connections that have sent a request with the secret; more at once are answered "busy".
constexpr std::size_t kMaxAdmitted = 96;
// Connections still waiting for their first request head; a newer one takes the place of
// the oldest silent one, so a flood of silent connections cannot keep a client out.
constexpr std::size_t kMaxWaiting = 32;
// The first request head must be complete this soon after the connection is accepted.
constexpr int kFirstHeadMilliseconds = 5'000;
// An idle kept-alive connection is closed after this long.
constexpr int kIdleMilliseconds = 60'000;
constexpr std::size_t kSecretBytes = 16;

using Clock = std::chrono::steady_clock;

// More bytes of the request stream; false at its end, on an error or past the deadline.
bool read_more(int fd, std::string& buffer, Clock::time_point deadline) {
  pollfd watched{fd, POLLIN, 0};
  int ready = 0;
  do {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    ready = ::poll(&watched, 1, static_cast<int>(left.count()));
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

void send_closing(int fd, int status, std::string_view text) {
  const MediaReply reply = text_reply(status, text);
  send_reply(fd, reply, false, true);
}

}  // namespace

struct MediaServer::Connection {
  int fd = -1;
  Clock::time_point accepted;
  bool waiting = true;   // for its first request head (under the server's mutex)
  bool admitted = false;  // it has sent the secret (under the server's mutex)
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
    make_room_to_wait();
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    auto& connection = *connections_.emplace_back(std::make_unique<Connection>());
    connection.fd = fd;
    connection.accepted = Clock::now();
    connection.thread = std::thread([this, &connection] { run_connection(connection); });
  }
}

void MediaServer::make_room_to_wait() {
  std::size_t waiting = 0;
  Connection* oldest_silent = nullptr;
  for (auto& connection : connections_) {
    if (!connection->waiting || connection->done) continue;
    ++waiting;
    // A connection with bytes its thread has not read yet is a client that has spoken
    // (its thread may just not have run yet): it keeps its place.
    pollfd watched{connection->fd, POLLIN, 0};
    if (oldest_silent == nullptr && ::poll(&watched, 1, 0) == 0) oldest_silent = connection.get();
  }
  if (waiting < kMaxWaiting || oldest_silent == nullptr) return;
  // Its thread sees the end of its stream and closes it.
  oldest_silent->waiting = false;
  ::shutdown(oldest_silent->fd, SHUT_RDWR);
}

bool MediaServer::admit(Connection& connection) {
  std::lock_guard lock(mutex_);
  if (connection.admitted) return true;
  const auto admitted = std::count_if(connections_.begin(), connections_.end(), [](const auto& c) {
    return c->admitted && !c->done;
  });
  if (static_cast<std::size_t>(admitted) >= kMaxAdmitted) return false;
  connection.admitted = true;
  return true;
}

void MediaServer::run_connection(Connection& connection) {
  std::string buffer;
  bool open = true;
  bool first = true;
  while (open) {
    const Clock::time_point deadline =
        first ? connection.accepted + std::chrono::milliseconds(kFirstHeadMilliseconds)
              : Clock::now() + std::chrono::milliseconds(kIdleMilliseconds);
    std::size_t end = buffer.find("\r\n\r\n");
    while (end == std::string::npos && buffer.size() <= kMaxRequestHead &&
           read_more(connection.fd, buffer, deadline)) {
      end = buffer.find("\r\n\r\n");
    }
    if (first) {
      std::lock_guard lock(mutex_);
      connection.waiting = false;
      first = false;
    }
    if (end == std::string::npos) {
      if (buffer.size() > kMaxRequestHead) send_closing(connection.fd, 400, "bad request");
      break;
    }
    const auto head = parse_request_head(std::string_view(buffer).substr(0, end));
    buffer.erase(0, end + 4);
    if (!head) {
      send_closing(connection.fd, 400, "bad request");
      break;
    }
    // Without the secret and the exact Host nothing more is read from the connection.
    if (!has_secret_and_host(*head)) {
      send_closing(connection.fd, 404, "not found");
      break;
    }
    if (!admit(connection)) {
      send_closing(connection.fd, 503, "busy");
      break;
    }
    const MediaReply reply = answer(*head);
    const bool close = closes_after_reply(*head);
    open = send_reply(connection.fd, reply, head->method == "HEAD", close) && !close;
  }
  {
    std::lock_guard lock(mutex_);
    // Shut down and closed under the lock, so no one else ever shuts a reused number.
    ::shutdown(connection.fd, SHUT_RDWR);
    ::close(connection.fd);
    connection.fd = -1;
  }
  connection.done = true;
}

bool MediaServer::has_secret_and_host(const HttpRequestHead& head) const {
  // The secret first, compared in constant time, then the exact Host.
  const std::string_view target = head.target;
  const bool secret_ok = target.size() > secret_.size() + 1 && target[0] == '/' &&
                         CRYPTO_memcmp(target.data() + 1, secret_.data(), secret_.size()) == 0 &&
                         target[secret_.size() + 1] == '/';
  const std::string* host = find_header(head.headers, "Host");
  return secret_ok && host != nullptr && *host == host_;
}

MediaReply MediaServer::answer(const HttpRequestHead& head) {
  std::shared_ptr<const Studio> studio;
  {
    std::lock_guard lock(mutex_);
    studio = studio_;
  }
  auto promise = std::make_shared<std::promise<MediaReply>>();
  std::future<MediaReply> reply = promise->get_future();
  workers_->studio_protocol(
      studio.get(),
      SchemeRequest{head.method, head.target.substr(secret_.size() + 1), head.headers},
      [promise = std::move(promise)](MediaReply answer) { promise->set_value(std::move(answer)); });
  try {
    return reply.get();
  } catch (const std::future_error&) {
    // The worker failed while serving and dropped the request.
    return MediaReply{500, {}, {}, {}};
  }
}

}  // namespace dubdesk
