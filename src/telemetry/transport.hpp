#pragma once
// How telemetry requests reach the maker's service, and what came of one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.hpp"

namespace dubdesk {

struct SendAccepted {};  // a 2xx status
struct SendRateLimited {  // 429
  std::optional<std::int64_t> seconds;  // the "retry-after" value
};
struct SendRefused {  // 4xx other than 429
  std::uint16_t status = 0;
};
struct SendFailed {  // no answer, or any other status ("HTTP <status>")
  std::string text;
};
using SendOutcome = std::variant<SendAccepted, SendRateLimited, SendRefused, SendFailed>;

class TelemetryTransport {
 public:
  virtual ~TelemetryTransport() = default;
  // POSTs the body to the service path. Never fails as a call; may run on several threads.
  virtual SendOutcome send(std::string_view path, const Json& body) = 0;
};

// The outcome that an answer's status (and its "retry-after" header) stands for.
SendOutcome outcome_of_status(long status, std::optional<std::string_view> retry_after);

// A "retry-after" in whole seconds: visible ASCII and tabs only, trimmed, a decimal number
// with an optional sign, not negative, within 64 bits. None otherwise (the date form too).
std::optional<std::int64_t> parse_retry_after(std::optional<std::string_view> value);

// now + seconds, held within 30 days so that no answer of the service can overflow it.
std::int64_t retry_time(std::int64_t now, std::int64_t seconds);

// The HTTP transport for a base address (trailing "/" stripped): 20 s per request, no
// redirects, every status an answer.
std::shared_ptr<TelemetryTransport> http_transport(std::string_view base_url);

}  // namespace dubdesk
