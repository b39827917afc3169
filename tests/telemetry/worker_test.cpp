/*
 * Tests the background pass that sends queued outbox items and pending usage events, with a
 * scripted transport and a clock that moves only when a test moves it. A pass works through the
 * due outbox items first and then uploads at most one batch of events; the answer decides whether
 * things are removed, kept for a later time or dropped. Each test sets the consent, fills one or
 * both queues, scripts the answers, calls telemetry_pass directly and then reads the state, the
 * outbox and the requests sent. No thread or real waiting is involved.
 */
#include "telemetry/worker.hpp"

#include <gtest/gtest.h>

#include "telemetry/session_log.hpp"
#include "telemetry_fixture.hpp"

namespace dubdesk {
namespace {

using testing::TelemetryFixture;

// Marks the question as answered and sets both flags together; a test of the unanswered state
// simply does not call it.
void consent(TelemetryFixture& fixture, const Telemetry& telemetry, bool errors, bool usage) {
  fixture.change(telemetry, [&](TelemetryState& state) {
    state.asked = true;
    state.errors = errors;
    state.usage = usage;
  });
}

// The two zeros mean no tries so far and no waiting time, so the item is due on the next pass.
Item item_at(std::string path, std::int64_t created) {
  return Item{std::move(path), Json::object({{"kind", "idea"}}), created, 0, 0};
}

// The events are dated ten seconds back, neither too old nor ahead of the clock, so a pass does
// not drop them. A props_bytes of zero leaves the props out, and a larger value pads each event to
// test the body limit.
void fill_pending(TelemetryFixture& fixture, const Telemetry& telemetry, std::size_t count,
                  std::size_t props_bytes = 0) {
  fixture.change(telemetry, [&](TelemetryState& state) {
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<Json> props;
      if (props_bytes) props = Json::object({{"pad", std::string(props_bytes, 'x')}});
      state.pending.push_back(Event{"module_used", fixture.now->load() - 10, props});
    }
  });
}

TEST(Backoff, DoublesFromAMinuteToSixHours) {
  EXPECT_EQ(backoff_seconds(0), 60);
  EXPECT_EQ(backoff_seconds(1), 120);
  EXPECT_EQ(backoff_seconds(2), 240);
  // 60 seconds doubled nine times would be 30720, so the cap of 21600 applies. The huge count
  // below must reach the cap too, without overflowing on the way.
  EXPECT_EQ(backoff_seconds(9), 21600);
  EXPECT_EQ(backoff_seconds(4000000000u), 21600);
}

TEST(RetryTime, IsHeldWithinThirtyDays) {
  EXPECT_EQ(retry_time(1000, 120), 1120);
  // The wait is cut to 30 days before it is added, since adding the largest integer to the time
  // would overflow. A negative wait counts as zero and gives the present time.
  EXPECT_EQ(retry_time(1000, std::numeric_limits<std::int64_t>::max()), 1000 + 30 * 86400);
  EXPECT_EQ(retry_time(1000, -5), 1000);
}

TEST(TelemetryPass, BacksOffFailedUploadsAndHonoursRetryAfter) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, true);
  fill_pending(fixture, telemetry, 3);
  // The last scripted answer repeats, so this one failure serves all three rounds.
  fixture.transport->answer({SendFailed{"HTTP 503"}});
  const std::int64_t start = fixture.now->load();
  for (std::int64_t wait : {60, 120, 240}) {
    const std::int64_t at = fixture.now->load();
    telemetry_pass(telemetry);
    EXPECT_EQ(fixture.state(telemetry).events_after, at + wait);
    // Moves exactly to the due time, which already counts as due. The three waits add up to the
    // 420 seconds used below.
    fixture.now->store(at + wait);
  }
  EXPECT_EQ(fixture.state(telemetry).events_tries, 3u);
  fixture.transport->answer({SendRateLimited{3600}});
  telemetry_pass(telemetry);
  // The back-off after three tries would be 480 seconds; the 3600 the service asked for is used
  // instead. The answer still counts as a try.
  EXPECT_EQ(fixture.state(telemetry).events_after, start + 420 + 3600);
  EXPECT_EQ(fixture.state(telemetry).events_tries, 4u);
  // A retry-after past any sane wait does not overflow the time.
  fixture.now->store(start + 420 + 3600);
  fixture.transport->answer({SendRateLimited{std::numeric_limits<std::int64_t>::max()}});
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.state(telemetry).events_after, start + 4020 + 30 * 86400);
  // No failure or rate limit costs an event: all three are still pending after five uploads.
  EXPECT_EQ(fixture.state(telemetry).pending.size(), 3u);
}

TEST(TelemetryPass, SendsOneBatchOfAHundredThenWaitsForTheNext) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, true);
  fill_pending(fixture, telemetry, 150);
  telemetry_pass(telemetry);
  ASSERT_EQ(fixture.transport->sent().size(), 1u);
  const Json body = fixture.transport->sent()[0].body;
  EXPECT_EQ(body["events"].size(), 100u);
  EXPECT_EQ(body["install"], fixture.state(telemetry).install);
  EXPECT_EQ(fixture.state(telemetry).pending.size(), 50u);
  EXPECT_EQ(fixture.state(telemetry).events_sent, fixture.now->load());
  // 899 seconds after an accepted batch the remaining 50 events still wait; one second more makes
  // the full 900 and lets them go.
  fixture.now->fetch_add(899);
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.transport->sent().size(), 1u);
  fixture.now->fetch_add(1);
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.transport->sent().size(), 2u);
  EXPECT_TRUE(fixture.state(telemetry).pending.empty());
}

TEST(TelemetryPass, CutsABatchUntilItsBodyFits) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, true);
  // About 530 bytes an event: 100 and 75 are over 32768 bytes, 56 fit.
  fill_pending(fixture, telemetry, 100, 480);
  telemetry_pass(telemetry);
  ASSERT_EQ(fixture.transport->sent().size(), 1u);
  // Each cut keeps three quarters, rounded down: 100, 75, 56. At about 530 bytes each, 75 events
  // take some 39750 bytes and 56 some 29680, and the 44 left over stay pending.
  EXPECT_EQ(fixture.transport->sent()[0].body["events"].size(), 56u);
  EXPECT_EQ(fixture.state(telemetry).pending.size(), 44u);
}

TEST(TelemetryPass, DropsEventsTooOldOrAheadBeforeUploading) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, true);
  const std::int64_t now = fixture.now->load();
  fixture.change(telemetry, [&](TelemetryState& state) {
    // An age of exactly seven days is already too old, and ten minutes ahead of the clock is too
    // far. Only the event dated now is uploaded.
    state.pending = {Event{"whisper_used", now - 7 * 86400, std::nullopt},
                     Event{"whisper_used", now + 600, std::nullopt},
                     Event{"separation_used", now, std::nullopt}};
  });
  telemetry_pass(telemetry);
  ASSERT_EQ(fixture.transport->sent().size(), 1u);
  ASSERT_EQ(fixture.transport->sent()[0].body["events"].size(), 1u);
  EXPECT_EQ(fixture.transport->sent()[0].body["events"][0]["name"], "separation_used");
}

TEST(TelemetryPass, AnUnreachableServiceCostsOneItemAndNoUpload) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, true);
  fill_pending(fixture, telemetry, 5);
  const std::int64_t now = fixture.now->load();
  for (int i = 0; i < 3; ++i) {
    // The rising creation times fix the order of sending, so the first of the three is the one
    // that meets the failure.
    ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/feedback", now - 30 + i)));
  }
  fixture.transport->answer({SendFailed{"no route"}});
  telemetry_pass(telemetry);
  // One failed item ends the whole pass: neither the two items behind it nor the five pending
  // events are tried, as they would meet the same dead connection.
  EXPECT_EQ(fixture.transport->sent().size(), 1u);
  const auto items = fixture.queued();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].tries, 1u);
  // The first failure waits backoff_seconds(0), which is 60. The untouched items keep zero tries
  // and remain due.
  EXPECT_EQ(items[0].after, now + 60);
  EXPECT_EQ(items[1].tries, 0u);
  EXPECT_EQ(items[2].tries, 0u);
  EXPECT_NE(session_log_text(telemetry).find("offline: no route"), std::string::npos);
}

TEST(TelemetryPass, ARefusedItemIsDroppedAndTheNextSent) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, false);
  const std::int64_t now = fixture.now->load();
  ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/reports", now - 2)));
  ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/feedback", now - 1)));
  // A refusal concerns only the item it answers, so the pass deletes that item and goes on; the
  // older report takes the 400 and the feedback the acceptance.
  fixture.transport->answer({SendRefused{400}, SendAccepted{}});
  telemetry_pass(telemetry);
  EXPECT_TRUE(fixture.queued().empty());
  const auto sent = fixture.transport->sent();
  ASSERT_EQ(sent.size(), 2u);
  // The common request fields are added as the item goes out.
  EXPECT_EQ(sent[1].body["kind"], "idea");
  EXPECT_EQ(sent[1].body["app_version"], "0.4.1");
  EXPECT_EQ(sent[1].body["os"], "linux-x86_64");
  const auto log = **telemetry.core->session_log.read();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            // Log lines begin with the time of day, so only the end is compared.
                            return line.ends_with(" dropped /v1/reports HTTP 400");
                          }),
            1);
}

TEST(TelemetryPass, RateLimitedItemsWaitTheirTime) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, false);
  const std::int64_t now = fixture.now->load();
  ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/feedback", now)));
  fixture.transport->answer({SendRateLimited{120}});
  telemetry_pass(telemetry);
  ASSERT_EQ(fixture.queued().size(), 1u);
  EXPECT_EQ(fixture.queued()[0].after, now + 120);
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.transport->sent().size(), 1u);  // not due yet
  // Without a time from the service the wait comes from the back-off. The earlier rate limit
  // counted as one try, so it is backoff_seconds(1), or 120.
  fixture.transport->answer({SendRateLimited{std::nullopt}});
  fixture.now->store(now + 120);
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.queued()[0].after, now + 120 + 120);  // back-off after one try
}

TEST(TelemetryPass, ConsentDecidesOverReportsButNotOverFeedback) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  const std::int64_t now = fixture.now->load();
  ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/reports", now - 2)));
  ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/feedback", now - 1)));
  // Unanswered: the report waits, the user's own feedback goes.
  telemetry_pass(telemetry);
  ASSERT_EQ(fixture.transport->sent().size(), 1u);
  EXPECT_EQ(fixture.transport->sent()[0].path, "/v1/feedback");
  ASSERT_EQ(fixture.queued().size(), 1u);
  // Answered without error reports: the report is deleted unsent.
  consent(fixture, telemetry, false, false);
  // The request count stays at one because the report is deleted without being sent; the errors
  // flag alone decides this once the question is answered.
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.transport->sent().size(), 1u);
  EXPECT_TRUE(fixture.queued().empty());
}

TEST(TelemetryPass, DeletesExpiredAndBrokenItems) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, false);
  const std::int64_t now = fixture.now->load();
  // Fourteen days are 1209600 seconds, so this item is one second past its life.
  ASSERT_TRUE(enqueue_outbox(fixture.folder / "outbox", item_at("/v1/feedback", now - 1209601)));
  fixture.folder.write(fixture.folder / "outbox" / "000000000001-deadbeef.json", "{broken");
  telemetry_pass(telemetry);
  EXPECT_TRUE(fixture.transport->sent().empty());
  // Reads the folder listing and not fixture.queued(), which skips items it cannot read and would
  // look empty even with the broken file still there.
  EXPECT_TRUE(list_outbox(fixture.folder / "outbox").empty());
}

TEST(TelemetryPass, AnUploadDuringWithdrawnConsentRemovesNothing) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, true, true);
  fill_pending(fixture, telemetry, 2);
  // The epoch moves while the batch is in flight, as a withdrawal moves it.
  // A plain pointer: the core owns the transport, so holding the core here would keep both.
  fixture.transport->on_send = [core = telemetry.core.get()] { core->events_epoch.fetch_add(1); };
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.state(telemetry).pending.size(), 2u);
  EXPECT_EQ(fixture.state(telemetry).events_sent, fixture.now->load());
}

TEST(TelemetryPass, RollsTheSessionOverAfterADay) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  consent(fixture, telemetry, false, true);
  const std::int64_t start = fixture.now->load();
  fixture.now->store(start + 86400);
  // The upload has to fail here: an accepted batch would remove the session event before the
  // checks below can find it.
  fixture.transport->answer({SendFailed{"offline"}});
  telemetry_pass(telemetry);
  const auto state = fixture.state(telemetry);
  ASSERT_TRUE(state.session);
  EXPECT_EQ(state.session->start, start + 86400);
  const auto session = std::find_if(state.pending.begin(), state.pending.end(),
                                    [](const Event& e) { return e.name == "session"; });
  ASSERT_NE(session, state.pending.end());
  // The old session ends exactly where the new one starts, at 86400 seconds or 1440 minutes, so no
  // time is lost or counted twice.
  EXPECT_EQ((*session->props)["minutes"], 1440);
  EXPECT_EQ(session->at, start + 86400);
}

TEST(TelemetryPass, KeepsTheSessionAliveWritingAtMostEveryTenMinutes) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  const std::int64_t start = fixture.now->load();
  fixture.now->store(start + 300);
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.state(telemetry).session->last, start + 300);
  // After five minutes only the live state has moved. The file still holds the start, so a crash
  // now would lose these minutes; at ten minutes the file catches up.
  EXPECT_EQ(fixture.file()["session"]["last"], start);
  fixture.now->store(start + 600);
  telemetry_pass(telemetry);
  EXPECT_EQ(fixture.file()["session"]["last"], start + 600);
}

}  // namespace
}  // namespace dubdesk
