/*
 * Sends telemetry bodies as JSON POST requests and reports every result as a SendOutcome. A body
 * that cannot be written as JSON and a request without an answer both become SendFailed with the
 * error's message; an answer of whatever status goes to outcome_of_status.
 */
#include <string>

#include "core/http_request.hpp"
#include "core/json/writer.hpp"
#include "telemetry/transport.hpp"

namespace dubdesk {
namespace {

class HttpTransport final : public TelemetryTransport {
 public:
  explicit HttpTransport(std::string base) : base_(std::move(base)) {}

  SendOutcome send(std::string_view path, const Json& body) override {
    auto text = json_text(body, JsonLayout::Compact);
    if (!text) return SendFailed{text.error().message};
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + std::string(path);
    request.headers = {{"content-type", "application/json"}};
    request.body = std::move(*text);
    request.timeout = std::chrono::seconds(20);
    auto answer = http_send(request);
    if (!answer) return SendFailed{answer.error().message};
    // Kept in a named local so that the view passed on below stays valid during the call.
    const auto retry_after = answer->header("retry-after");
    return outcome_of_status(answer->status, retry_after ? std::optional<std::string_view>(*retry_after)
                                                         : std::nullopt);
  }

 private:
  const std::string base_;
};

}  // namespace

// Trailing slashes are removed because the path is appended as it stands and brings its own, as
// "/v1/feedback" does.
std::shared_ptr<TelemetryTransport> http_transport(std::string_view base_url) {
  std::string base(base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return std::make_shared<HttpTransport>(std::move(base));
}

}  // namespace dubdesk
