/*
 * Checks, cleans and sends a feedback message, and stores it for later when the service cannot
 * take it. check_feedback applies coarse limits to the raw arguments; send_feedback then trims,
 * counts, scrubs the log and makes one attempt. A refusal is final and returned as an error, while
 * a rate limit or failure puts the message in the outbox. Sent and queued messages are also noted
 * in the session log.
 */
#include "telemetry/feedback.hpp"

#include <fmt/format.h>

#include "core/text_checks.hpp"
#include "core/utf8_text.hpp"
#include "telemetry/client_fields.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/scrub.hpp"
#include "telemetry/session_log.hpp"

namespace dubdesk {
namespace feedback_detail {

constexpr std::size_t kLogBytes = 65536;
// The wait used when the service names none of its own, in the same unit as a rate limit's
// seconds.
constexpr std::int64_t kRetryAfter = 60;
constexpr std::string_view kFeedbackPath = "/v1/feedback";

// A character above U+FFFF takes two units in UTF-16, so an emoji such as U+1F600 counts as 2.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) units += next_char(text, pos) > 0xffff ? 2 : 1;
  return units;
}

// Control characters go, except tabs and line feeds.
std::string plain_description(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c <= 0x9f)) continue;
    // Copies the original bytes of the character instead of encoding it again.
    out.append(text.substr(start, pos - start));
  }
  return out;
}

// Each line scrubbed; the log ends before the first line that would reach 64 KiB.
std::string prepared_log(const Telemetry& telemetry, std::string_view log,
                         const std::vector<PrivateValue>& values) {
  std::string out;
  std::size_t start = 0;
  // The <= lets the last line through when no line feed ends it. An empty log yields one empty
  // line, which the trimming below reduces to nothing.
  while (start <= log.size()) {
    const std::size_t end = std::min(log.find('\n', start), log.size());
    const std::string piece =
        scrub(telemetry.core->home_paths, log.substr(start, end - start), values);
    // Stopping at equality leaves room for the line feed: at most 65535 bytes are held before it
    // and 65536 after.
    if (out.size() + piece.size() >= kLogBytes) break;
    out += piece;
    out += '\n';
    start = end + 1;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\t' ||
                          out.back() == '\r')) {
    out.pop_back();
  }
  return out;
}

}  // namespace feedback_detail

Status check_feedback(const Feedback& feedback) {
  if (feedback.kind != "problem" && feedback.kind != "idea") {
    return Unexpected(error_invalid("kind: problem or idea"));
  }
  if (feedback.description.size() > 65536 || (feedback.email && feedback.email->size() > 254) ||
      (feedback.log && feedback.log->size() > 262144)) {
    return Unexpected(error_invalid("too long"));
  }
  return {};
}

Result<std::string> send_feedback(const Telemetry& telemetry, const Feedback& feedback) {
  using namespace feedback_detail;
  if (!telemetry.core) return Unexpected(error_invalid("this build has no telemetry"));
  const std::string_view description = trim_white_space(feedback.description);
  const std::size_t units = utf16_units(description);
  // Counts the trimmed text, so a description of white space alone has 0 units and is refused.
  // 2500 emoji of two units each just reach the limit.
  if (units < 1 || units > 5000) {
    return Unexpected(error_invalid("description: 1 to 5000 characters"));
  }
  std::optional<std::string> email;
  if (feedback.email) {
    const std::string_view trimmed = trim_white_space(*feedback.email);
    // An address of white space alone is treated as not given rather than as invalid.
    if (!trimmed.empty()) {
      if (!email_looks_valid(trimmed)) return Unexpected(error_invalid("email"));
      email = std::string(trimmed);
    }
  }
  Json body = Json::object();
  body["kind"] = feedback.kind;
  body["description"] = plain_description(description);
  if (email) body["email"] = *email;
  if (feedback.log) {
    auto values = private_values(*telemetry.core, true);
    // Without the list of private values the log could not be scrubbed fully, so the whole
    // feedback fails here and nothing is sent.
    if (!values) return Unexpected(std::move(values.error()));
    if (std::string log = prepared_log(telemetry, *feedback.log, *values); !log.empty()) {
      body["log"] = log;
    }
  }
  // Taken before the attempt, so a slow answer does not shift the creation time or the retry time.
  const std::int64_t at = system_clock();
  TelemetryCore& core = *telemetry.core;
  // The client fields go into the sent copy only; the body queued below stays without them.
  const SendOutcome outcome = core.transport->send(kFeedbackPath, client_fields(core, body));
  if (std::holds_alternative<SendAccepted>(outcome)) {
    log_line(telemetry, "feedback sent");
    return std::string("sent");
  }
  if (const auto* refused = std::get_if<SendRefused>(&outcome)) {
    return Unexpected(error_new(ErrorCode::ReportRefused)
                          .with_detail(fmt::format("HTTP {}", refused->status)));
  }
  std::int64_t wait = kRetryAfter;
  std::string line = "feedback queued: rate limited";
  if (const auto* limited = std::get_if<SendRateLimited>(&outcome)) {
    if (limited->seconds) wait = *limited->seconds;
  } else {
    // Success, refusal and rate limit are handled above, so SendFailed must be what remains;
    // std::get throws for any other alternative.
    line = "feedback queued: " + std::get<SendFailed>(outcome).text;
  }
  const std::int64_t after = retry_time(at, wait);
  // The 1 counts the attempt just made. If the item cannot be stored either, the caller gets that
  // error instead of "queued".
  if (auto queued = enqueue_outbox(core.outbox, Item{std::string(kFeedbackPath), body, at, 1, after});
      !queued) {
    return Unexpected(std::move(queued.error()));
  }
  log_line(telemetry, line);
  return std::string("queued");
}

}  // namespace dubdesk
