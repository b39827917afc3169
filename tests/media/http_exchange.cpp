/*
 * Speaks HTTP/1.1 over a plain loopback socket and splits the byte stream into replies. Bytes read
 * past the end of one reply stay in pending_ for the next receive, so several requests may be sent
 * ahead and their replies taken one by one, in order.
 */
#include "http_exchange.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace dubdesk::testing {

HttpConnection::HttpConnection(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd_);
    // Marks the socket as gone, so the destructor does not close the same number twice.
    fd_ = -1;
  }
}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void HttpConnection::set_patience(std::chrono::seconds patience) {
  // When the limit passes, recv returns -1, which receive turns into nullopt and closed_by_peer
  // into false. A limit of zero means waiting without end.
  const timeval limit{static_cast<time_t>(patience.count()), 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

bool HttpConnection::closed_by_peer() {
  std::array<char, 65536> chunk{};
  while (true) {
    const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (got == 0) return true;
    if (got < 0) return false;
  }
}

void HttpConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test program.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::optional<HttpAnswer> HttpConnection::receive(bool head) {
  auto fill = [this] {
    std::array<char, 65536> chunk{};
    const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (got <= 0) return false;
    pending_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
  };
  std::size_t end = 0;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  HttpAnswer answer;
  const std::string head_text = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  std::size_t line_end = head_text.find("\r\n");
  // The status digits follow "HTTP/1.1 ", which is 9 characters, so "HTTP/1.1 206" gives 206.
  answer.status = std::atoi(head_text.substr(9, 3).c_str());
  std::size_t length = 0;
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head_text.find("\r\n", start);
    const std::string line = head_text.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const std::size_t colon = line.find(": ");
    answer.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    if (answer.headers.back().first == "Content-Length") {
      length = std::strtoull(answer.headers.back().second.c_str(), nullptr, 10);
    }
  }
  // The Content-Length of a HEAD reply describes a body that is not sent; waiting for it would
  // block or swallow the next reply.
  if (head) length = 0;
  while (pending_.size() < length) {
    if (!fill()) return std::nullopt;
  }
  answer.body = pending_.substr(0, length);
  pending_.erase(0, length);
  return answer;
}

std::string request_text(std::string_view method, std::string_view target,
                         const std::vector<std::string>& headers) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  for (const std::string& header : headers) text += header + "\r\n";
  return text + "\r\n";
}

std::optional<HttpAnswer> http_exchange(std::uint16_t port, std::string_view method,
                                        std::string_view target,
                                        const std::vector<std::string>& headers) {
  HttpConnection connection(port);
  connection.send(request_text(method, target, headers));
  return connection.receive(method == "HEAD");
}

}  // namespace dubdesk::testing
