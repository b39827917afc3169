#pragma once
// The one HTTP client of the program: a request in, an answer or the reason there was none
// out. Every status is an answer unless the request says otherwise; redirects are followed
// only by a request that allows them, so others reach only the address they name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace dubdesk {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  std::chrono::seconds timeout{20};  // the whole request, answer included
  std::uint64_t body_limit = 0;      // 0: the answer's body is not kept
  // Called as the answer's body arrives; `expected` is 0 while the length is unknown.
  // Answering false stops the request.
  std::function<bool(std::uint64_t received, std::uint64_t expected)> on_progress;
  // When set, the answer's body is handed here piece by piece in place of being kept in
  // `HttpAnswer::body`, within body_limit all the same; answering false stops the request.
  std::function<bool(std::string_view piece)> on_body;
  // When both are set, a transfer slower than `slowest_bytes` a second on average over
  // `slow_for` gives up (a stalled server, or one sending a byte now and then).
  std::uint64_t slowest_bytes = 0;
  std::chrono::seconds slow_for{0};
  // Redirects followed, at most this many (0: none); one more fails the request.
  long max_redirects = 0;
  // A final status of 400 or more fails the request with the client's text, before any of
  // its body is handed on.
  bool fail_on_error_status = false;
  // Called once with the final answer's status before the first piece of its body reaches
  // on_body; answering false stops the request.
  std::function<bool(long status)> on_status;
  // Asked about once a second while the request waits or transfers, also before any byte
  // came; answering false stops the request (a job that was cancelled meanwhile).
  std::function<bool()> proceed;
};

struct HttpAnswer {
  long status = 0;
  HttpHeaders headers;  // names in lower case, values trimmed
  std::string body;

  // The value of the first header of this name (any case), if there is one.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
  enum class Kind { NoAnswer, TooLarge, Stopped, TooSlow };
  Kind kind = Kind::NoAnswer;
  std::string message;  // the client's own text

  bool operator==(const HttpFailure&) const = default;
};

// Sends the request with the program's user agent. A timeout of 0 sets no bound on the
// request's time. Trust roots are the system's, or the
// file named by the SSL_CERT_FILE environment variable when it is set (the usual way to
// give programs a company's authority). Only http and https are spoken.
tl::expected<HttpAnswer, HttpFailure> http_send(const HttpRequest& request);

}  // namespace dubdesk
