/*
 * Turns the status and retry-after header of an HTTP answer into a SendOutcome, where an
 * unreadable header still gives SendRateLimited but without seconds, and turns a wait in seconds
 * into a time stamp.
 */
#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "telemetry/transport.hpp"

namespace dubdesk {

std::optional<std::int64_t> parse_retry_after(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  for (char c : *value) {
    if (c != '\t' && (c < ' ' || c > '~')) return std::nullopt;
  }
  std::string_view text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a second minus itself, so "--5" has to be refused here.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // "-0" passes as 0, while "-5" gives none.
  if (negative && seconds != 0) return std::nullopt;
  return seconds;
}

std::int64_t retry_time(std::int64_t now, std::int64_t seconds) {
  constexpr std::int64_t kLongest = 30 * 86400;
  // A negative wait counts as 0, and one of 5000000 seconds is cut to 2592000.
  return now + std::clamp<std::int64_t>(seconds, 0, kLongest);
}

SendOutcome outcome_of_status(long status, std::optional<std::string_view> retry_after) {
  if (status >= 200 && status <= 299) return SendAccepted{};
  if (status == 429) return SendRateLimited{parse_retry_after(retry_after)};
  // 429 was taken above, so this range no longer holds it.
  if (status >= 400 && status <= 499) return SendRefused{static_cast<std::uint16_t>(status)};
  return SendFailed{fmt::format("HTTP {}", status)};
}

}  // namespace dubdesk
