/*
 * Runs a background loop in which a pass first extends the usage session, then sends the due
 * outbox items and last, with the usage consent, uploads pending events. The state lock is held
 * around reads and changes of the state but not during a send, so upload_events works on a copied
 * batch and checks the epoch before it removes anything. send_lock admits one sending pass at a
 * time. A rate limit or a failed send in the outbox ends the pass before the events are tried.
 */
#include "telemetry/worker.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/json/writer.hpp"
#include "generated/app_identity.hpp"
#include "telemetry/client_fields.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/session_log.hpp"

namespace dubdesk {
namespace worker_steps {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kSaveEvery = 600;
constexpr std::int64_t kItemLife = 1209600;         // 14 days
constexpr std::int64_t kEventsBack = 601200;        // seven days less one hour
constexpr std::int64_t kEventsAhead = 300;
constexpr std::int64_t kUploadEvery = 900;
constexpr std::size_t kBatch = 100;
constexpr std::size_t kBatchBytes = 32768;
constexpr std::string_view kReportsPath = "/v1/reports";
constexpr std::string_view kEventsPath = "/v1/events";

// Moves the session's end to now. Between saves the change stays in memory; the file is written
// once 600 s have gone by since the last save, or when the session is a day old.
void keep_session_alive(TelemetryCore& core) {
  auto state = core.state.lock();
  if (!state) return;
  const std::int64_t now = core.clock();
  TelemetryState next = **state;
  if (!next.session) next.session = TelemetrySession{now, now};
  // The maximum keeps a clock that was set back from shortening the session.
  next.session->last = std::max(next.session->last, now);
  bool saved = false;
  // A session of 86400 s or more is ended and the next one starts at the same second, so the two
  // adjoin without a gap.
  if (next.session->last - next.session->start >= kDay) {
    const TelemetrySession ended = *next.session;
    end_session(next, ended.last, ended.last - ended.start);
    next.session = TelemetrySession{ended.last, ended.last};
    saved = bool(save_telemetry(core.state_file, **state, std::move(next)));
  } else {
    // The lock order is state, then last_save; taking them the other way round elsewhere could
    // deadlock.
    auto last_save = core.last_save.lock();
    if (!last_save) return;
    if (now - **last_save < kSaveEvery) {
      **state = std::move(next);
    } else {
      saved = bool(save_telemetry(core.state_file, **state, std::move(next)));
    }
  }
  // last_save moves only after a successful write, so a periodic save that failed is due again on
  // the next pass.
  if (saved) {
    if (auto last_save = core.last_save.lock()) **last_save = now;
  }
}

// Rewrites the item with one more failure and its next attempt time.
void postpone(const OutboxFile& file, Item item, std::int64_t after) {
  // Callers work out the wait from tries before this increment, so an item with no failures yet
  // waits backoff_seconds(0), which is 60 s.
  item.tries += 1;
  item.after = after;
  (void)write_outbox_item(file.path, item);
}

// What becomes of queued problem reports in a pass: before the consent question is
// answered they wait; afterwards they go while error reports are allowed, else they are
// deleted. Every other item (feedback) is sent whatever the consent says.
enum class Reports { Wait, Send, Drop };

// Sends the due items, oldest first. False when the pass must end here (the service is
// unreachable or asked to slow down).
bool send_outbox(const Telemetry& telemetry, Reports reports, std::int64_t now) {
  TelemetryCore& core = *telemetry.core;
  for (const auto& file : list_outbox(core.outbox)) {
    auto read = read_outbox_item(file.path);
    // An item that fails to read or comes back empty is deleted, so that later passes do not meet
    // it again.
    if (!read || !*read) {
      discard_path(file.path);
      continue;
    }
    Item item = std::move(**read);
    const bool report = item.path == kReportsPath;
    // This test stands before the age test, so a report that waits for the consent answer is kept
    // even beyond kItemLife. Once the question is answered, a report older than that is deleted,
    // not sent.
    if (report && reports == Reports::Wait) continue;
    if ((report && reports == Reports::Drop) || item.created < now - kItemLife) {
      discard_path(file.path);
      continue;
    }
    // An item that is not due is passed over without ending the loop, since later ones may be due.
    if (item.after > now) continue;
    const SendOutcome outcome = core.transport->send(item.path, client_fields(core, item.body));
    // Accepted and refused items both leave the outbox; only a rate limit or a failed send keeps
    // the item for another attempt.
    if (std::holds_alternative<SendAccepted>(outcome)) {
      discard_path(file.path);
    } else if (const auto* refused = std::get_if<SendRefused>(&outcome)) {
      log_line(telemetry, fmt::format("dropped {} HTTP {}", item.path, refused->status));
      discard_path(file.path);
    } else if (const auto* limited = std::get_if<SendRateLimited>(&outcome)) {
      // A wait named by the service takes precedence over the back-off.
      const std::int64_t wait = limited->seconds ? *limited->seconds : backoff_seconds(item.tries);
      postpone(file, std::move(item), retry_time(now, wait));
      return false;
    } else {
      log_line(telemetry, "offline: " + std::get<SendFailed>(outcome).text);
      const std::int64_t wait = backoff_seconds(item.tries);
      postpone(file, std::move(item), retry_time(now, wait));
      return false;
    }
  }
  return true;
}

// Builds the request from the first n events, so the caller can shrink a batch without copying it.
// An event without props has no "props" key.
Json upload_body(const std::string& install, const std::vector<Event>& events, std::size_t n) {
  Json list = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    Json event = Json::object();
    event["name"] = events[i].name;
    event["at"] = events[i].at;
    if (events[i].props) event["props"] = *events[i].props;
    list.push_back(std::move(event));
  }
  Json body = Json::object();
  body["install"] = install;
  body["app_version"] = identity::kVersion;
  body["os"] = kOsText;
  body["events"] = std::move(list);
  return body;
}

// A body that cannot be written as text counts as the largest size, which makes upload_events
// shrink the batch down to a single event.
std::size_t compact_length(const Json& body) {
  auto text = json_text(body, JsonLayout::Compact);
  return text ? text->size() : std::numeric_limits<std::size_t>::max();
}

void upload_events(const Telemetry& telemetry, std::int64_t now) {
  TelemetryCore& core = *telemetry.core;
  std::vector<Event> batch;
  std::string install;
  std::uint64_t epoch = 0;
  {
    auto state = core.state.lock();
    if (!state) return;
    TelemetryState next = **state;
    // Events older than kEventsBack or further ahead than kEventsAhead are removed unsent; one
    // exactly on either limit stays.
    std::erase_if(next.pending, [now](const Event& event) {
      return event.at < now - kEventsBack || event.at > now + kEventsAhead;
    });
    // The file is written only when the filter removed something. If that write fails, this pass
    // uploads nothing.
    if (next.pending.size() != (*state)->pending.size() &&
        !save_telemetry(core.state_file, **state, std::move(next))) {
      return;
    }
    const TelemetryState& live = **state;
    // Events go out 900 s after the last accepted upload, or sooner when 100 are waiting. A
    // back-off in events_after holds up both cases.
    const bool due = now >= live.events_after && !live.pending.empty() &&
                     (now - live.events_sent >= kUploadEvery || live.pending.size() >= kBatch);
    if (!due) return;
    const std::size_t n = std::min(kBatch, live.pending.size());
    batch.assign(live.pending.begin(), live.pending.begin() + static_cast<std::ptrdiff_t>(n));
    install = live.install;
    // Read under the same lock as the batch, so the two belong together when the epoch is compared
    // after the send.
    epoch = core.events_epoch.load();
  }
  std::size_t n = batch.size();
  Json body = upload_body(install, batch, n);
  // Each round keeps three quarters of the events: 100 become 75, then 56, then 42. A single event
  // is sent even when it exceeds kBatchBytes.
  while (n > 1 && compact_length(body) > kBatchBytes) {
    n = n * 3 / 4;
    body = upload_body(install, batch, n);
  }
  const SendOutcome outcome = core.transport->send(kEventsPath, body);

  auto state = core.state.lock();
  if (!state) return;
  TelemetryState next = **state;
  const bool accepted = std::holds_alternative<SendAccepted>(outcome);
  if (accepted || std::holds_alternative<SendRefused>(outcome)) {
    // The sent events are erased by count from the front, which relies on pending keeping its
    // order while the lock was free. If the epoch has changed, the front may no longer be this
    // batch, and nothing is erased.
    if (core.events_epoch.load() == epoch) {
      const std::size_t sent = std::min(n, next.pending.size());
      next.pending.erase(next.pending.begin(),
                         next.pending.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    // events_sent moves only on acceptance, so after a refusal the rest of the queue can be due on
    // the next pass.
    if (accepted) {
      next.events_sent = now;
    } else {
      log_line(telemetry, "events dropped by the server");
    }
    next.events_tries = 0;
    next.events_after = 0;
  } else {
    const auto* limited = std::get_if<SendRateLimited>(&outcome);
    const std::int64_t wait = limited && limited->seconds ? *limited->seconds
                                                          : backoff_seconds(next.events_tries);
    next.events_after = retry_time(now, wait);
    next.events_tries += 1;
  }
  (void)save_telemetry(core.state_file, **state, std::move(next));
}

}  // namespace worker_steps

std::int64_t backoff_seconds(std::uint32_t tries) {
  // Capping the shift at 20 keeps the 64-bit value from overflowing. The 21600 s limit takes
  // effect from tries 9 on, as 60 << 8 is 15360 and 60 << 9 is 30720.
  const std::int64_t doubled = std::int64_t{60} << std::min<std::uint32_t>(tries, 20);
  return std::min<std::int64_t>(doubled, 21600);
}

void telemetry_pass(const Telemetry& telemetry) {
  if (!telemetry.core) return;
  TelemetryCore& core = *telemetry.core;
  worker_steps::keep_session_alive(core);

  // A pass that finds another one sending returns at once instead of queueing behind it; its
  // session time has already been counted above.
  std::unique_lock sending(core.send_lock, std::try_to_lock);
  if (!sending.owns_lock()) return;
  Prefs prefs;
  {
    // The answers are copied so that the state lock is free again before the sends; upload_events
    // takes that lock itself.
    auto state = core.state.read();
    if (!state) return;
    prefs = Prefs{true, (*state)->asked, (*state)->errors, (*state)->usage};
  }
  using worker_steps::Reports;
  const Reports reports = !prefs.asked ? Reports::Wait
                          : prefs.errors ? Reports::Send
                                         : Reports::Drop;
  const std::int64_t now = core.clock();
  if (!worker_steps::send_outbox(telemetry, reports, now)) return;
  if (prefs.asked && prefs.usage) worker_steps::upload_events(telemetry, now);
}

// The wait is tied to the stop token, so a stop request ends a sleep at once instead of after up
// to 300 s. The predicate stays false, which sends a spurious wake-up back to waiting for the rest
// of the span.
TelemetryWorker::TelemetryWorker(Telemetry telemetry)
    : thread_([telemetry = std::move(telemetry)](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        auto sleep = [&](std::chrono::seconds span) {
          std::unique_lock lock(mutex);
          wake.wait_for(lock, stop, span, [] { return false; });
          return !stop.stop_requested();
        };
        if (!sleep(std::chrono::seconds(20))) return;
        do {
          telemetry_pass(telemetry);
        } while (sleep(std::chrono::seconds(300)));
      }) {}

// Returns only after a pass in progress has finished. The joinable test allows a further call once
// the thread has been joined.
void TelemetryWorker::stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace dubdesk
