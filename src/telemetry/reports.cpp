/*
 * Turns a Report into a queued outbox item. check_report is the strict entrance for reports of the
 * page and passes what it accepts to send_report, which the crash hook calls directly. There the
 * report goes through consent, scrubbing, the duplicate check and the limit per run before its
 * body is built, fitted to size, logged and queued. A report left out by consent, as a duplicate
 * or by the limit still answers success.
 */
#include "telemetry/reports.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/json/compact_size.hpp"
#include "core/utf8_text.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/scrub.hpp"
#include "telemetry/session_log.hpp"

namespace dubdesk {
namespace report_steps {

constexpr std::uint64_t kMostReports = 30;
constexpr std::size_t kMessageBytes = 16384;
constexpr std::size_t kStackEntries = 200;
constexpr std::size_t kEntryBytes = 4096;
constexpr std::size_t kMessageChars = 2000;
constexpr std::size_t kKeyChars = 200;
constexpr std::size_t kFrames = 50;
constexpr std::uint64_t kBodyBytes = 64512;

bool is_bug_code(const std::string& code) {
  for (std::string_view bug : {"internal", "request.invalid", "io", "ffmpeg.missing", "ffmpeg.spawn"}) {
    if (code == bug) return true;
  }
  return false;
}

bool is_action(const std::string& action) {
  if (action.empty() || action.size() > 32 || action[0] < 'a' || action[0] > 'z') return false;
  return std::all_of(action.begin(), action.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Frames lose every control character and their angle brackets turn into guillemets, so
// a frame can never read as a redaction marker.
std::string clean_frame(std::string_view frame) {
  std::string out;
  std::size_t pos = 0;
  while (pos < frame.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(frame, pos);
    // Control characters are tested after decoding, since 0x80 to 0x9f also occur as continuation
    // bytes of ordinary letters, and a test on single bytes would tear those apart.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) continue;
    if (c == '<') {
      out += "\u2039";
    } else if (c == '>') {
      out += "\u203a";
    } else {
      out.append(frame.substr(start, pos - start));
    }
  }
  return out;
}

// Takes the lock as the mode says: waiting (a poisoned lock is "poisoned lock") or once
// ("busy" when held or poisoned).
template <class T>
Result<typename Guarded<T>::Lock> take(Guarded<T>& guarded, ReportWait wait) {
  if (wait == ReportWait::Wait) return guarded.lock();
  auto lock = guarded.try_lock();
  if (!lock) return Unexpected(error_internal("busy"));
  return std::move(*lock);
}

}  // namespace report_steps

// Two shapes pass: "fault" with one of the listed bug codes, and "js" without a code. A "fault"
// lacking its code and a "panic" both end in the "kind" error. The sizes are counted in bytes on
// the raw text, before any scrubbing is spent on it.
Status check_report(const Telemetry& telemetry, Report report) {
  using namespace report_steps;
  if (report.kind == "fault" && report.code) {
    if (!is_bug_code(*report.code)) return Unexpected(error_invalid("code: not a bug"));
  } else if (report.kind != "js" || report.code) {
    return Unexpected(error_invalid("kind"));
  }
  if (report.message && report.message->size() > kMessageBytes) {
    return Unexpected(error_invalid("report too large"));
  }
  if (report.stack) {
    const bool too_long = std::any_of(report.stack->begin(), report.stack->end(),
                                      [](const std::string& entry) { return entry.size() > kEntryBytes; });
    if (report.stack->size() > kStackEntries || too_long) {
      return Unexpected(error_invalid("report too large"));
    }
  }
  if (report.action && !is_action(*report.action)) report.action.reset();
  return send_report(telemetry, std::move(report), ReportWait::Wait);
}

Status send_report(const Telemetry& telemetry, Report report, ReportWait wait) {
  using namespace report_steps;
  if (!telemetry.core) return {};
  TelemetryCore& core = *telemetry.core;
  if (report.kind != "js" && report.kind != "fault" && report.kind != "panic") {
    return Unexpected(error_invalid("kind"));
  }
  {
    auto state = take(core.state, wait);
    if (!state) return Unexpected(std::move(state.error()));
    // Errors are refused only once the question was asked; until then reports are queued. The
    // block ends here so that the state lock is released before the next one is taken.
    if ((*state)->asked && !(*state)->errors) return {};
  }
  auto values = private_values(core, wait == ReportWait::Wait);
  if (!values) return Unexpected(std::move(values.error()));
  std::string message;
  if (report.message) {
    message =
        std::string(cut_chars(scrub(core.home_paths, *report.message, *values), kMessageChars));
  }
  // Built from the scrubbed message, so two failures that differ just in a folded value count as
  // one. An "io" fault reading "disk full" has the key "fault|io|disk full"; text after the first
  // 200 characters does not tell reports apart.
  const std::string key = fmt::format("{}|{}|{}", report.kind, report.code.value_or(""),
                                      cut_chars(message, kKeyChars));
  {
    auto keys = take(core.report_keys, wait);
    if (!keys) return Unexpected(std::move(keys.error()));
    if (!(*keys)->insert(key).second) return {};
    // fetch_add answers the count before this report: the 30th new key sees 29 and passes, the
    // 31st sees 30 and is dropped. Duplicates have returned already and use up nothing.
    if (core.filed_reports.fetch_add(1) >= kMostReports) return {};
  }
  Json body = Json::object();
  body["kind"] = report.kind;
  if (report.code) body["code"] = *report.code;
  if (!message.empty()) body["message"] = message;
  Json frames = Json::array();
  if (report.stack) {
    // Cleaning comes after scrubbing, because the scrub steps take "<" and ">" as the ends of
    // paths and names, which guillemets are not.
    for (const auto& frame : scrub_lines(*report.stack, core.home_paths, kFrames, *values)) {
      frames.push_back(clean_frame(frame));
    }
  }
  if (report.action) body["action"] = *report.action;
  // One reading of the clock serves both the body and the item's creation time, so the two agree.
  const std::int64_t at = system_clock();
  body["at"] = at;
  const std::uint64_t body_size = compact_json_size(body);
  // Frames go from the end of the list, so the innermost calls of a backtrace stay longest. With a
  // body of 60000 bytes the array may take 4512; if no frame fits, the body has no "stack" at all.
  while (!frames.empty() && body_size + compact_json_size(frames) > kBodyBytes) {
    frames.erase(frames.end() - 1);
  }
  if (!frames.empty()) body["stack"] = std::move(frames);
  log_line(telemetry, fmt::format("{} {} {}", report.kind, report.code.value_or(""), message));
  return enqueue_outbox(core.outbox, Item{"/v1/reports", std::move(body), at, 0, 0});
}

}  // namespace dubdesk
