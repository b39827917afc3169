/*
 * Performs one blocking HTTP exchange per call on a fresh curl handle. http_send turns the request
 * into curl options, and while curl_easy_perform runs, curl calls back into keep_header, keep_body
 * and report_progress. These share one Transfer on http_send's stack. A callback that ends the
 * transfer first sets a flag there, since curl's result code alone doesn't tell why, and http_send
 * reads the flags afterwards to choose the kind of failure.
 */
#include "core/http_request.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/ascii_case.hpp"
#include "core/http_agent.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

struct Transfer {
  // Borrowed, like the handle below: http_send keeps both alive until curl_easy_perform has
  // returned.
  const HttpRequest& request;
  CURL* handle;
  HttpAnswer answer;
  std::uint64_t received = 0;  // bytes of the body taken so far
  bool too_large = false;
  bool stopped = false;
  bool status_told = false;
};

// curl takes any return value other than the number of bytes offered as a write error, so
// returning 0 ends the transfer.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The headers are complete once body bytes arrive, so the status is known here. The flag is set
  // before the call so that later pieces don't ask again.
  if (transfer.request.on_status && !transfer.status_told) {
    transfer.status_told = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (!transfer.request.on_status(status)) {
      transfer.stopped = true;
      return 0;
    }
  }
  // Claims the bytes as taken but drops them. This comes before on_body, which therefore gets
  // nothing while the limit is 0.
  if (transfer.request.body_limit == 0) return bytes;
  // Tested before the piece is kept: with a limit of 10 and 8 bytes received, a piece of 2 still
  // fits, while a piece of 3 ends the transfer and none of it is stored.
  if (transfer.received + bytes > transfer.request.body_limit) {
    transfer.too_large = true;
    return 0;  // makes the client end the transfer with a write error
  }
  transfer.received += bytes;
  if (transfer.request.on_body) {
    if (transfer.request.on_body(std::string_view(data, bytes))) return bytes;
    transfer.stopped = true;
    return 0;
  }
  transfer.answer.body.append(data, bytes);
  return bytes;
}

// curl passes one header line per call, line end included and without a closing null, hence the
// view with an explicit length. After redirects only the last answer's headers remain.
std::size_t keep_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& headers = static_cast<Transfer*>(user)->answer.headers;
  const std::string_view line(data, size * count);
  // A status line starts the headers of a new answer (after "100 Continue", say).
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return line.size();
  }
  const auto colon = line.find(':');
  // The blank line that closes the headers has no colon and is passed over.
  if (colon == std::string_view::npos) return line.size();
  // Splitting at the first colon keeps later ones in the value, as in a Location address. A
  // repeated name gets an entry of its own each time.
  headers.emplace_back(ascii_lower(trim_white_space(line.substr(0, colon))),
                       std::string(trim_white_space(line.substr(colon + 1))));
  return line.size();
}

// A return value other than 0 makes curl abort the transfer.
int report_progress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Asked before the test on received bytes, so a request still waiting for its first byte can be
  // stopped too.
  if (transfer.request.proceed && !transfer.request.proceed()) {
    transfer.stopped = true;
    return 1;
  }
  if (!transfer.request.on_progress || received <= 0) return 0;
  if (transfer.request.on_progress(static_cast<std::uint64_t>(received),
                                   static_cast<std::uint64_t>(expected > 0 ? expected : 0))) {
    return 0;
  }
  transfer.stopped = true;
  return 1;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

std::optional<std::string> HttpAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

tl::expected<HttpAnswer, HttpFailure> http_send(const HttpRequest& request) {
  // curl's global setup has to happen once before handles are made; call_once makes concurrent
  // first callers wait until it is done.
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Handle handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return tl::unexpected(HttpFailure{HttpFailure::Kind::NoAnswer, "no HTTP client"});
  CURL* curl = http_agent(handle.get());
  Transfer transfer{request, curl, {}, 0, false, false, false};

  // curl_slist_append returns the list's head, so release must come first: reset would otherwise
  // free the very list it is given. curl stores only the pointer, so the list has to live until
  // the transfer is over.
  HeaderList headers(nullptr, curl_slist_free_all);
  // No "Expect: 100-continue" round trip before a body.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // curl can be built with further schemes such as file and ftp; redirects get the same
  // restriction below.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.max_redirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  } else {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  }
  // With this on, a 404 makes curl_easy_perform fail without a flag being set, so it ends as
  // NoAnswer with curl's text.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, request.fail_on_error_status ? 1L : 0L);
  // Keeps curl from using signals for its timeouts, which doesn't suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
  const bool slow_rule = request.slowest_bytes > 0 && request.slow_for.count() > 0;
  if (slow_rule) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.slowest_bytes));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.slow_for.count()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    // This changes only the method word; the body is sent because of POSTFIELDS. A POST sets it
    // even when empty, so that it goes out as a POST with length 0.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !request.body.empty()) {
      // curl doesn't copy these bytes, so request.body must stay unchanged until the transfer
      // ends. The explicit size lets the body contain null bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
  }
  if (const char* roots = std::getenv("SSL_CERT_FILE"); roots && *roots) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, roots);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keep_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, report_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // curl calls the progress function only when this is off, and proceed depends on it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Starts empty because curl doesn't fill it for every error; the generic text for the code then
  // stands in.
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);

  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    std::string text = *message ? message : curl_easy_strerror(code);
    // The flags are read before the code, which for a refused piece would only say that writing
    // failed.
    if (transfer.too_large) {
      return tl::unexpected(HttpFailure{
          HttpFailure::Kind::TooLarge,
          "the answer is longer than " + std::to_string(request.body_limit) + " bytes"});
    }
    if (transfer.stopped) return tl::unexpected(HttpFailure{HttpFailure::Kind::Stopped, text});
    // The client ends a slow transfer with the same code as one past its whole time.
    curl_off_t elapsed_us = 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &elapsed_us);
    // Elapsed time tells the two apart: with a timeout of 20 s and slow_for of 5 s, an end after 5
    // s is TooSlow, one after 20 s is NoAnswer.
    if (slow_rule && code == CURLE_OPERATION_TIMEDOUT &&
        elapsed_us < std::chrono::microseconds(request.timeout).count()) {
      return tl::unexpected(HttpFailure{
          HttpFailure::Kind::TooSlow,
          "fewer than " + std::to_string(request.slowest_bytes) + " bytes a second came for " +
              std::to_string(request.slow_for.count()) + " seconds"});
    }
    return tl::unexpected(HttpFailure{HttpFailure::Kind::NoAnswer, std::move(text)});
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
  return std::move(transfer.answer);
}

}  // namespace dubdesk
