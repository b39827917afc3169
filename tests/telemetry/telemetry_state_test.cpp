/*
 * Tests the stored telemetry state through its life: opening it from a missing, older or damaged
 * file, recording usage events, closing the session and keeping the session log. Each test opens
 * telemetry over a fresh temporary folder with a clock that it moves by hand, then compares the
 * live state with telemetry.json where both matter. Events are recorded only after the usage
 * consent is set, so most event tests call allow_usage right after opening. A Telemetry without a
 * core is also passed in, to check the calls when telemetry is absent.
 */
#include <gtest/gtest.h>

#include "telemetry/session_log.hpp"
#include "telemetry/usage_events.hpp"
#include "telemetry_fixture.hpp"

namespace dubdesk {
namespace {

using testing::TelemetryFixture;

// Leaves the errors flag as it is. Both asked and usage are needed: with the question answered but
// usage off, events are still not recorded.
void allow_usage(TelemetryFixture& fixture, const Telemetry& telemetry) {
  fixture.change(telemetry, [](TelemetryState& state) {
    state.asked = true;
    state.usage = true;
  });
}

TEST(OpenTelemetry, AFirstStartMakesTheIdentityAndOpensASession) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  const Json file = fixture.file();
  EXPECT_EQ(file["install"].get<std::string>().size(), 36u);
  EXPECT_EQ(file["asked"], false);
  EXPECT_EQ(file["session"]["start"], fixture.now->load());
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  // The keys are collected in file order and compared as a list, so a renamed, added or moved key
  // fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"install", "asked", "errors", "usage", "funnel",
                                            "pending", "day", "today", "session", "events_after",
                                            "events_tries", "events_sent"}));
  EXPECT_TRUE(session_log_text(telemetry).ends_with("start 0.4.1 linux-x86_64"));
}

// Only the length decides: 36 times "z" is kept although it does not look like a generated
// identity, while "short" is replaced by a new one of 36 bytes.
TEST(OpenTelemetry, KeepsAnyIdentityOfThirtySixBytesAndReplacesOthers) {
  for (const std::string install : {std::string(36, 'z'), std::string("short")}) {
    TelemetryFixture fixture;
    fixture.folder.write(fixture.folder / "telemetry.json", Json({{"install", install}}).dump());
    auto telemetry = fixture.open();
    const auto kept = fixture.state(telemetry).install;
    EXPECT_EQ(kept.size(), 36u);
    // Both rounds share this line: for the long value it reads true == true, for the short one
    // false == false.
    EXPECT_EQ(kept == install, install.size() == 36) << install;
  }
}

TEST(OpenTelemetry, EndsTheSessionAnEarlierRunLeftOpen) {
  TelemetryFixture fixture;
  // The open session ran from 1000 to 4600, which is 3600 seconds or 60 minutes. Its event is
  // dated by the last sign of life and not by the present start, so the time the app was closed
  // does not count.
  fixture.folder.write(fixture.folder / "telemetry.json",
                       R"({"asked":true,"usage":true,"session":{"start":1000,"last":4600}})");
  auto telemetry = fixture.open();
  const auto state = fixture.state(telemetry);
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_EQ(state.pending[0].name, "session");
  EXPECT_EQ(state.pending[0].at, 4600);
  EXPECT_EQ((*state.pending[0].props)["minutes"], 60);
  EXPECT_EQ(state.session->start, fixture.now->load());
}

TEST(OpenTelemetry, ADamagedFileGivesAFreshState) {
  TelemetryFixture fixture;
  // The text is valid JSON, but its event has a name and no time. Such an entry does not stop the
  // start: a state with a new identity and nothing pending takes over.
  fixture.folder.write(fixture.folder / "telemetry.json", R"({"pending":[{"name":"x"}]})");
  auto telemetry = fixture.open();
  EXPECT_TRUE(fixture.state(telemetry).pending.empty());
  EXPECT_EQ(fixture.state(telemetry).install.size(), 36u);
}

struct RefusedEvent {
  const char* name;
  Json props;
  const char* detail;
};

TEST(UsageEvent, RefusesUnknownNamesAndValues) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  for (const auto& refused : {
           // A bad or missing value is reported as event and prop name, an unusable event name as
           // "event: " and that name. "install" is an event the service does receive, yet callers
           // may not record it through this function.
           RefusedEvent{"module_used", Json({{"module", "Radio"}}), "module_used: module"},
           RefusedEvent{"module_used", Json(nullptr), "module_used: module"},
           RefusedEvent{"export_format", Json({{"format", 3}}), "export_format: format"},
           RefusedEvent{"install", Json(nullptr), "event: install"},
       }) {
    // A null in the table stands for absent props, which differ from props that hold a JSON null.
    const std::optional<Json> props =
        refused.props.is_null() ? std::nullopt : std::optional<Json>(refused.props);
    auto recorded = record_usage_event(telemetry, refused.name, props);
    ASSERT_FALSE(recorded) << refused.name;
    EXPECT_EQ(recorded.error().params.value("detail", ""), refused.detail);
  }
  // Without telemetry the arguments are still checked.
  EXPECT_FALSE(record_usage_event(Telemetry{}, "install", std::nullopt));
  // A valid event without telemetry is a success that records nothing, so callers need no check of
  // their own.
  EXPECT_TRUE(record_usage_event(Telemetry{}, "first_take", std::nullopt));
}

TEST(UsageEvent, WaitsForTheUsageConsent) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  const Json before = fixture.file();
  ASSERT_TRUE(record_usage_event(telemetry, "whisper_used", std::nullopt));
  EXPECT_EQ(fixture.file(), before);
  // Now the question is answered but usage stays off, which must hold the event back just as the
  // open question did.
  fixture.change(telemetry, [](TelemetryState& state) { state.asked = true; });
  ASSERT_TRUE(record_usage_event(telemetry, "whisper_used", std::nullopt));
  EXPECT_TRUE(fixture.state(telemetry).pending.empty());
}

TEST(UsageEvent, KeepsOnlyTheAcceptedPropAndRecordsItOnceAUtcDay) {
  TelemetryFixture fixture;
  // One second before midnight UTC.
  fixture.now->store(19700 * 86400 + 86399);
  auto telemetry = fixture.open();
  allow_usage(fixture, telemetry);
  const Json props = {{"view", "rec"}, {"x", 1}};
  // The unknown key "x" is removed before the event is stored and before it is compared with
  // today's events. The second call therefore finds the same name and prop in the day's list and
  // adds nothing.
  ASSERT_TRUE(record_usage_event(telemetry, "workspace_opened", props));
  ASSERT_TRUE(record_usage_event(telemetry, "workspace_opened", props));
  auto state = fixture.state(telemetry);
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_EQ(*state.pending[0].props, Json({{"view", "rec"}}));
  EXPECT_EQ(state.today, std::vector<std::string>{R"(workspace_opened{"view":"rec"})"});
  // One second later it is 19701 * 86400, the first second of the next UTC day, so the day's list
  // starts afresh and the same event counts again.
  fixture.now->fetch_add(1);
  ASSERT_TRUE(record_usage_event(telemetry, "workspace_opened", props));
  state = fixture.state(telemetry);
  EXPECT_EQ(state.pending.size(), 2u);
  EXPECT_EQ(state.day, 19701);
}

TEST(UsageEvent, RecordsAFunnelStepOnceWithoutProps) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  allow_usage(fixture, telemetry);
  ASSERT_TRUE(record_usage_event(telemetry, "first_take", Json({{"a", 1}})));
  // Three days clear the list of the day but not the funnel list, so the step is still known and
  // is not recorded again.
  fixture.now->fetch_add(3 * 86400);
  ASSERT_TRUE(record_usage_event(telemetry, "first_take", std::nullopt));
  const auto state = fixture.state(telemetry);
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_FALSE(state.pending[0].props);
  EXPECT_EQ(state.funnel, std::vector<std::string>{"first_take"});
  EXPECT_FALSE(fixture.file()["pending"][0].contains("props"));
}

TEST(UsageEvent, TheThousandAndFirstEventEvictsTheOldest) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  allow_usage(fixture, telemetry);
  fixture.change(telemetry, [](TelemetryState& state) {
    // The times run from 0 to 999 and so tell the events apart: when the new one arrives, the
    // event at 0 goes and the one at 1 becomes the front.
    for (int i = 0; i < 1000; ++i) state.pending.push_back(Event{"old", i, std::nullopt});
  });
  ASSERT_TRUE(record_usage_event(telemetry, "separation_used", std::nullopt));
  const auto state = fixture.state(telemetry);
  ASSERT_EQ(state.pending.size(), 1000u);
  EXPECT_EQ(state.pending.front().at, 1);
  EXPECT_EQ(state.pending.back().name, "separation_used");
}

TEST(CloseTelemetry, EndsTheSessionAtMostADayLong) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  allow_usage(fixture, telemetry);
  // Two days would be 2880 minutes; the session event is capped at 1440.
  fixture.now->fetch_add(2 * 86400);
  ASSERT_TRUE(close_telemetry(telemetry));
  const auto state = fixture.state(telemetry);
  EXPECT_FALSE(state.session);
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_EQ((*state.pending[0].props)["minutes"], 1440);
  // Closing without telemetry is a success, not an error.
  EXPECT_TRUE(close_telemetry(Telemetry{}));
}

TEST(SaveTelemetry, AFailedWriteKeepsTheLiveState) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  allow_usage(fixture, telemetry);
  std::filesystem::remove(fixture.folder / "telemetry.json");
  // A directory in the file's place makes the save fail, whatever permissions the tests run with.
  // The event must then be missing from the live state too, so that memory never runs ahead of the
  // file.
  std::filesystem::create_directory(fixture.folder / "telemetry.json");
  EXPECT_FALSE(record_usage_event(telemetry, "whisper_used", std::nullopt));
  EXPECT_TRUE(fixture.state(telemetry).pending.empty());
}

TEST(SessionLog, KeepsFiveHundredLinesOfFiveHundredCharacters) {
  TelemetryFixture fixture;
  fixture.now->store(3 * 3600 + 4 * 60 + 5);
  auto telemetry = fixture.open();
  log_line(telemetry, "  " + std::string(600, 'a') + "  ");
  // The start line, the long line and these 499 make 501, one more than the log keeps. So the
  // start line has gone and the long line is the oldest, until "one more" pushes it out as well.
  for (int i = 0; i < 499; ++i) log_line(telemetry, "line " + std::to_string(i));
  const std::string log = session_log_text(telemetry);
  EXPECT_TRUE(log.starts_with("03:04:05 " + std::string(500, 'a') + "\n")) << log.substr(0, 40);
  log_line(telemetry, "one more");
  EXPECT_TRUE(session_log_text(telemetry).starts_with("03:04:05 line 0\n"));
}

TEST(SessionLog, GivesTheNewestLinesThatFitSixtyFourKibibytesScrubbed) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  for (int i = 0; i < 200; ++i) log_line(telemetry, std::to_string(i) + std::string(400, 'b'));
  log_line(telemetry, "saved /home/editor/Films/a.wav");
  const std::string log = session_log_text(telemetry);
  EXPECT_LE(log.size(), 65536u);
  EXPECT_TRUE(log.ends_with("saved ~/<dir>/<audio>.wav"));
  // The newest line takes 35 bytes, lines 199 to 100 take 413 each and lines below 100
  // 412: 58 of those still fit, the 59th would reach 65536.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n') + 1, 159);
  EXPECT_NE(log.find(" 42" + std::string(400, 'b')), std::string::npos);
  EXPECT_EQ(log.find(" 41" + std::string(400, 'b')), std::string::npos);
  EXPECT_TRUE(session_log_text(Telemetry{}).empty());
}

}  // namespace
}  // namespace dubdesk
