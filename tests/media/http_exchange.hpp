#pragma once
// One raw HTTP/1.1 exchange with a loopback server, so tests send exactly the bytes they
// mean (paths as written, foreign Host headers, bytes above 127) and see every header.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dubdesk::testing {

struct HttpAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A connected socket to 127.0.0.1:port (closed by the destructor).
class HttpConnection {
 public:
  explicit HttpConnection(std::uint16_t port);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  int fd() const { return fd_; }
  // A receive gives up after this long without a byte (the test's patience, never a target).
  void set_patience(std::chrono::seconds patience);
  void send(std::string_view bytes);
  // Reads one reply; a HEAD reply has no body whatever its Content-Length says.
  std::optional<HttpAnswer> receive(bool head);
  // Whether the peer ends the stream (bytes before its end are dropped); false when the
  // receive fails or the patience runs out first.
  bool closed_by_peer();

 private:
  int fd_ = -1;
  std::string pending_;
};

// The request "METHOD target HTTP/1.1" with the headers (each "Name: value") on a new
// connection, and its reply.
std::optional<HttpAnswer> http_exchange(std::uint16_t port, std::string_view method,
                                        std::string_view target,
                                        const std::vector<std::string>& headers);

std::string request_text(std::string_view method, std::string_view target,
                         const std::vector<std::string>& headers);

}  // namespace dubdesk::testing
