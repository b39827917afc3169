// Recording the user's telemetry consent.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "generated/app_identity.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"
#include "telemetry/session_log.hpp"
#include "telemetry/telemetry.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using testing::InvokeHarness;
using testing::reply_json;

// The sum is 1700011045, the value the install event carries as its "at". 1700000000 falls at
// 22:13:20 UTC, and another 3 h 4 min 5 s lead past midnight to 01:17:25.
constexpr std::int64_t kNow = 1700000000 + 3 * 3600 + 4 * 60 + 5;  // 01:17:25 UTC

// The tests reach one TelemetryCore in two ways: through the telemetry_consent command, which
// finds it in the harness state, and directly through `core`, to seed or inspect what the command
// works on.
class TelemetryConsent : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock answers kNow on each call, so event times and log lines can be compared exactly.
    core = std::make_shared<TelemetryCore>(folder.path(), std::vector<std::string>{}, nullptr,
                                           [] { return kNow; }, TelemetryState{});
    // Shares the pointer instead of making a second core; otherwise the command would change a
    // state the tests do not see.
    harness.state().manage(std::make_shared<Telemetry>(Telemetry{core}));
  }

  Json consent(bool errors, bool usage) {
    Json args = Json::object();
    args["errors"] = errors;
    args["usage"] = usage;
    return reply_json(harness.invoke("telemetry_consent", args));
  }

  // Unwraps two layers, so it suits tests in which the command has already saved the file.
  Json file() { return read_json_file(folder / "telemetry.json").value().value(); }

  // A set, because directory iteration has no fixed order. The iterator throws if the outbox
  // folder does not exist, so a test writes a file there first.
  std::set<std::string> outbox_names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "outbox")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempFolder folder;
  std::shared_ptr<TelemetryCore> core;
  InvokeHarness harness;
};

// The second consent changes `errors` but finds "install" already in the funnel, so the event is
// queued once, in the file as well as in memory.
TEST_F(TelemetryConsent, UsageTwiceRecordsTheInstallOnce) {
  EXPECT_EQ(consent(true, true),
            parse(R"({"ok":{"enabled":true,"asked":true,"errors":true,"usage":true}})"));
  EXPECT_EQ(consent(false, true),
            parse(R"({"ok":{"enabled":true,"asked":true,"errors":false,"usage":true}})"));
  const Json saved = file();
  EXPECT_EQ(saved["funnel"], parse(R"(["install"])"));
  EXPECT_EQ(saved["pending"], parse(R"([{"name":"install","at":1700011045}])"));
  EXPECT_EQ(saved["errors"], false);
  auto state = core->state.read();
  EXPECT_EQ(state.value()->pending.size(), 1u);
  // Usage stayed on through both calls, so the epoch is still 0; withdrawing it raises the epoch
  // to 1, as the next test shows.
  EXPECT_EQ(core->events_epoch.load(), 0u);
}

TEST_F(TelemetryConsent, WithdrawingUsageForgetsQueuedEventsButKeepsTheFunnel) {
  {
    // The guard gets a block of its own: the command takes the same lock, which must be free again
    // before consent() is called.
    auto state = core->state.lock();
    (*state)->install = "0f8fad5b-d9cb-469f-a165-70867728950e";
    (*state)->funnel = {"install", "first_take"};
    (*state)->pending = {Event{"first_take", 5, std::nullopt}};
    (*state)->today = {"whisper_used"};
    (*state)->usage = true;
  }
  EXPECT_EQ(consent(true, false),
            parse(R"({"ok":{"enabled":true,"asked":true,"errors":true,"usage":false}})"));
  const Json saved = file();
  // `pending` and `today` are emptied, while the funnel keeps both steps and the install
  // identifier stays the same.
  EXPECT_EQ(saved["pending"], Json::array());
  EXPECT_EQ(saved["today"], Json::array());
  EXPECT_EQ(saved["funnel"], parse(R"(["install","first_take"])"));
  EXPECT_EQ(saved["install"], "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(core->events_epoch.load(), 1u);
}

// Of the six files, 1 is a report, 3 does not parse and 4 lacks its body and creation time; these
// three go. The feedback in 2 stays, and so do the two files whose names are not those of queued
// requests, even though the .tmp file holds a report.
TEST_F(TelemetryConsent, WithdrawingErrorsDeletesQueuedReportsAndUnreadableFiles) {
  folder.write(folder / "outbox" / "000000000001-aaaaaaaa.json",
               R"({"path":"/v1/reports","body":{},"created":1})");
  folder.write(folder / "outbox" / "000000000002-bbbbbbbb.json",
               R"({"path":"/v1/feedback","body":{"text":"hi"},"created":2})");
  folder.write(folder / "outbox" / "000000000003-cccccccc.json", "{broken");
  folder.write(folder / "outbox" / "000000000004-dddddddd.json", R"({"path":"/v1/reports"})");
  folder.write(folder / "outbox" / "notes.txt", "kept: not a queued request");
  folder.write(folder / "outbox" / ".000000000005-eeeeeeee.json.1.2.tmp",
               R"({"path":"/v1/reports","body":{},"created":5})");

  consent(true, true);  // with the error consent nothing is deleted
  EXPECT_EQ(outbox_names().size(), 6u);

  consent(false, true);
  EXPECT_EQ(outbox_names(), (std::set<std::string>{"000000000002-bbbbbbbb.json", "notes.txt",
                                                   ".000000000005-eeeeeeee.json.1.2.tmp"}));
}

TEST_F(TelemetryConsent, AFailedWriteLeavesTheConsentAsItWas) {
  // A folder where the file belongs: the rename over it fails, whoever runs the test.
  folder.write(folder / "telemetry.json" / "inside", "x");
  folder.write(folder / "outbox" / "000000000001-aaaaaaaa.json",
               R"({"path":"/v1/reports","body":{},"created":1})");
  // Both choices would leave a trace if they took effect: usage=true would queue an install event,
  // and errors=false would delete the report in the outbox.
  const Json reply = consent(false, true);
  EXPECT_EQ(reply["err"]["code"], "file.writeFailed");
  EXPECT_EQ(reply["err"]["params"]["file"], "telemetry.json");
  const Prefs prefs = current_prefs(Telemetry{core});
  EXPECT_FALSE(prefs.asked);
  EXPECT_FALSE(prefs.usage);
  EXPECT_TRUE(core->state.read().value()->pending.empty());
  EXPECT_EQ(outbox_names().size(), 1u);  // nothing after the failed write happened
}

TEST_F(TelemetryConsent, TheChangeIsLoggedAfterTheLockIsReleased) {
  consent(false, true);
  auto log = core->session_log.read();
  ASSERT_EQ(log.value()->size(), 1u);
  // The time is kNow as a UTC time of day, and the text gives both choices as they are after the
  // change.
  EXPECT_EQ(log.value()->back(), "01:17:25 consent errors=false usage=true");
}

TEST_F(TelemetryConsent, APoisonedLockIsReported) {
  try {
    auto state = core->state.lock();
    // Thrown while the guard is alive, so its destructor runs during unwinding and marks the lock
    // as poisoned. The catch below lets the test go on to the command.
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(consent(true, true),
            parse(R"({"err":{"code":"internal","params":{"detail":"poisoned lock"}}})"));
}

TEST(TelemetryConsentWithoutService, IsRefused) {
  InvokeHarness harness;
  // This Telemetry has no core, which is how a build without the service looks to the command.
  harness.state().manage(std::make_shared<Telemetry>());
  EXPECT_EQ(reply_json(harness.invoke("telemetry_consent", parse(R"({"errors":true,"usage":true})"))),
            parse(R"({"err":{"code":"request.invalid","params":{"detail":"this build has no telemetry"}}})"));
  // The arguments are decoded first, in their order.
  EXPECT_EQ(reply_json(harness.invoke("telemetry_consent", parse(R"({"errors":true})"))),
            parse(R"({"err":"invalid args `usage` for command `telemetry_consent`: )"
                  R"(command telemetry_consent missing required key usage"})"));
}

}  // namespace
}  // namespace dubdesk

namespace dubdesk {
namespace {

TEST(OpenTelemetry, LoadsTheStateFileOrStartsFresh) {
  struct Case {
    const char* file;  // null: none
    bool asked;
    std::size_t pending;
  };
  // An unknown key such as "x" is tolerated, but one bad part discards the whole file: the third
  // and fourth cases say "asked":true and still load as not asked, with nothing pending.
  const Case cases[] = {
      {nullptr, false, 0},
      {R"({"asked":true,"usage":true,"pending":[{"name":"first_take","at":5}],"x":1})", true, 1},
      {R"({"asked":true,"pending":[{"at":5}]})", false, 0},  // an event without its name
      {R"({"asked":true,"session":{"start":1}})", false, 0},
      {R"({"asked":"yes"})", false, 0},
      {"{broken", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    testing::TempFolder folder;
    if (c.file) folder.write(folder / "telemetry.json", c.file);
    Telemetry telemetry = open_telemetry("https://service.example", folder.path());
    ASSERT_TRUE(telemetry.core);
    EXPECT_EQ(telemetry.core->state_file, folder / "telemetry.json");
    EXPECT_EQ(telemetry.core->outbox, folder / "outbox");
    EXPECT_EQ(current_prefs(telemetry).asked, c.asked);
    EXPECT_EQ(telemetry.core->state.read().value()->pending.size(), c.pending);
    // Opening writes one start line. It is compared by its ending because open_telemetry is given
    // no clock here, so the time in front varies.
    auto log = telemetry.core->session_log.read();
    ASSERT_EQ(log.value()->size(), 1u);
    EXPECT_TRUE(log.value()->front().ends_with(" start " + std::string(identity::kVersion) +
                                               " linux-x86_64"));
  }
  EXPECT_FALSE(open_telemetry(std::nullopt, "/nowhere").core);
  // A Telemetry without a core answers with every preference off.
  const Prefs none = current_prefs(Telemetry{});
  EXPECT_FALSE(none.enabled || none.asked || none.errors || none.usage);
}

}  // namespace
}  // namespace dubdesk

namespace dubdesk {
namespace {

TEST(SessionLog, KeepsTheNewestLinesTrimmedAndCut) {
  auto core = std::make_shared<TelemetryCore>("/nowhere", std::vector<std::string>{}, nullptr,
                                              [] { return std::int64_t{86400 * 3 + 59}; },
                                              TelemetryState{});
  const Telemetry telemetry{core};
  log_line(telemetry, "  first \n");
  {
    // The same thread holds the log, so log_line has to give up at once; waiting for the lock
    // would hang the test.
    auto held = core->session_log.lock();
    log_line(telemetry, "dropped while the log is held");
  }
  for (int i = 0; i < 500; ++i) log_line(telemetry, std::to_string(i));
  std::string cyrillic;
  // The letter takes two bytes in UTF-8, so 501 of them make 1002 bytes. The line is cut to 1000
  // bytes, which is 500 whole letters.
  for (int i = 0; i < 501; ++i) cyrillic += "ж";
  log_line(telemetry, cyrillic);
  auto log = core->session_log.read();
  ASSERT_EQ(log.value()->size(), 500u);
  // "first", the numbers 0 to 499 and the Cyrillic line make 502 lines. The log keeps 500, so
  // "first" and "0" have gone and "1" is the oldest. The clock's three whole days drop out,
  // leaving 59 seconds.
  EXPECT_EQ(log.value()->front(), "00:00:59 1");
  EXPECT_EQ(log.value()->back(), "00:00:59 " + cyrillic.substr(0, 1000));
  log_line(Telemetry{}, "nothing happens without telemetry");
}

}  // namespace
}  // namespace dubdesk
