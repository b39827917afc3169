// The telemetry against a loopback HTTPS service: real requests through the shared client,
// the test authority trusted, the service reached through the base address setting.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "app/setup.hpp"
#include "support/invoke_harness.hpp"
#include "support/loopback_https.hpp"
#include "support/temp_folder.hpp"
#include "telemetry/feedback.hpp"
#include "telemetry/panic_hook.hpp"
#include "telemetry/worker.hpp"
#include "telemetry_fixture.hpp"

namespace dubdesk {
namespace {

using testing::LoopbackHttps;
using testing::ScriptedAnswer;
using testing::SeenRequest;
using testing::reply_json;

// Each test gets its own server, data folder and app harness, so requests and stored state do not
// carry over. Tests either start the whole app through start_app or join a TelemetryFixture to the
// real HTTP transport when they need to set the clock.
class TelemetryService : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the authority is already trusted when the
  // first HTTPS request goes out.
  static void SetUpTestSuite() { testing::trust_test_authority(); }

  // The paths the service was asked for, in order.
  std::vector<std::string> targets() const {
    std::vector<std::string> seen;
    for (const auto& request : server.seen()) seen.push_back(request.method + " " + request.target);
    return seen;
  }
  Telemetry start_app() {
    SetupOptions options;
    options.data_folder = folder / "data";
    options.executable = folder / "bin" / "dubdesk";
    options.search_path = "";
    // The base address ends in a slash here, while the tests expect targets such as "/v1/events":
    // joining the two must not double the slash.
    options.service_base_url = server.base_url() + "/";
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return one.
    EXPECT_TRUE(setup_app(harness.app(), options));
    // The returned object shares its core with the app's own, so consent given through the harness
    // is seen by passes run on this copy.
    return *harness.state().get<Telemetry>();
  }

  // Declared before the server, whose handler reads it through this: members are built in order
  // and destroyed in reverse, so the list outlives the server. A test sets it before its first
  // request.
  std::vector<int> statuses{200};  // answered in turn; the last one repeats
  LoopbackHttps server{[this](const SeenRequest&) {
    ScriptedAnswer answer;
    answer.status = statuses.front();
    if (statuses.size() > 1) statuses.erase(statuses.begin());
    return answer;
  }};
  testing::TempFolder folder;
  testing::InvokeHarness harness;
};

TEST_F(TelemetryService, ConsentMakesTheFirstPassPostTheInstallEvent) {
  auto telemetry = start_app();
  telemetry_pass(telemetry);
  // With the consent question unanswered, a pass must send nothing at all.
  EXPECT_TRUE(server.seen().empty());
  ASSERT_EQ(reply_json(harness.invoke("telemetry_consent", Json({{"errors", true}, {"usage", true}}))),
            Json({{"ok", {{"enabled", true}, {"asked", true}, {"errors", true}, {"usage", true}}}}));
  telemetry_pass(telemetry);
  ASSERT_EQ(targets(), std::vector<std::string>{"POST /v1/events"});
  const auto request = server.seen()[0];
  const Json body = Json::parse(request.body);
  EXPECT_EQ(body["events"][0]["name"], "install");
  EXPECT_EQ(body["app_version"], "0.4.1");
  EXPECT_EQ(body["install"].get<std::string>().size(), 36u);
  bool json = false;
  // Headers come as name and value pairs, so they are searched one by one; the name is compared in
  // lower case.
  for (const auto& [name, value] : request.headers) json = json || (name == "content-type" && value == "application/json");
  EXPECT_TRUE(json);
  // An accepted event leaves the pending list, otherwise the next pass would upload it again.
  EXPECT_TRUE(telemetry.core->state.read().value()->pending.empty());
}

TEST_F(TelemetryService, AReportFiledBeforeConsentGoesOnceConsentIsGiven) {
  auto telemetry = start_app();
  ASSERT_EQ(reply_json(harness.invoke("telemetry_report",
                                      Json({{"kind", "fault"}, {"code", "io"}, {"message", "disk"}}))),
            Json({{"ok", nullptr}}));
  telemetry_pass(telemetry);
  EXPECT_TRUE(server.seen().empty());
  // Error reports are allowed and usage is not, so the queued report must be the only request and
  // no install event may join it.
  harness.invoke("telemetry_consent", Json({{"errors", true}, {"usage", false}}));
  telemetry_pass(telemetry);
  ASSERT_EQ(targets(), std::vector<std::string>{"POST /v1/reports"});
  EXPECT_EQ(Json::parse(server.seen()[0].body)["message"], "disk");
  // A second pass shows that the accepted report was taken out of the queue: the request count
  // stays at one.
  telemetry_pass(telemetry);
  EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(TelemetryService, FeedbackAnswered503IsQueuedAndSentLater) {
  // The immediate attempt inside send_feedback uses up the 503, and the later pass gets the 200.
  statuses = {503, 200};
  testing::TelemetryFixture fixture;
  // Opened by hand instead of through start_app, to combine real HTTP with a clock the test can
  // move to the retry time.
  auto telemetry = open_telemetry_with(TelemetrySetup{
      fixture.folder.path(), http_transport(server.base_url()),
      [clock = fixture.now] { return clock->load(); }, {}});
  auto sent = send_feedback(telemetry, Feedback{"It froze", std::nullopt, std::nullopt, "problem"});
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, "queued");
  ASSERT_EQ(fixture.queued().size(), 1u);
  // The consent question is still open: feedback goes all the same once it is due.
  fixture.now->store(fixture.queued()[0].after);
  telemetry_pass(telemetry);
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /v1/feedback", "POST /v1/feedback"}));
  EXPECT_TRUE(fixture.queued().empty());
  EXPECT_EQ(Json::parse(server.seen()[1].body)["description"], "It froze");
}

TEST_F(TelemetryService, TheTransportMapsTheServicesAnswers) {
  // One status for each of the three outcomes: 429 asks to wait, 302 counts as a failure and is
  // not followed, and 404 is a refusal that carries its status.
  statuses = {429, 302, 404};
  auto transport = http_transport(server.base_url());
  EXPECT_TRUE(std::holds_alternative<SendRateLimited>(transport->send("/v1/events", Json::object())));
  const auto redirect = transport->send("/v1/events", Json::object());
  ASSERT_TRUE(std::holds_alternative<SendFailed>(redirect));
  EXPECT_EQ(std::get<SendFailed>(redirect).text, "HTTP 302");
  const auto refused = transport->send("/v1/events", Json::object());
  ASSERT_TRUE(std::holds_alternative<SendRefused>(refused));
  EXPECT_EQ(std::get<SendRefused>(refused).status, 404);
}

TEST_F(TelemetryService, ACrashLeavesAReportThatTheNextStartSends) {
  testing::TelemetryFixture fixture;
  // Called twice on the same data folder, once for the run that crashes and once for the start
  // after it; the folder is all that links the two.
  auto open = [&] {
    return open_telemetry_with(TelemetrySetup{fixture.folder.path(), http_transport(server.base_url()),
                                              [clock = fixture.now] { return clock->load(); }, {}});
  };
  // Set up before the fork: the loopback server's thread may hold the allocator's lock at
  // that moment, and a child that allocates could then wait for it forever.
  install_panic_hook(open());
  const pid_t child = fork();
  if (child == 0) {
    // The hook has to record the crash and still let the signal end the process, which the parent
    // checks below. If raise returned, _exit would end the child without running the test
    // framework's exit code, and WIFSIGNALED would fail.
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  // Waiting for the child's end makes sure that whatever it wrote is complete before the folder is
  // opened again.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto telemetry = open();
  // Only error reports are allowed, so the crash report is the single request expected.
  fixture.change(telemetry, [](TelemetryState& state) {
    state.asked = true;
    state.errors = true;
  });
  telemetry_pass(telemetry);
  ASSERT_EQ(targets(), std::vector<std::string>{"POST /v1/reports"});
  const Json body = Json::parse(server.seen()[0].body);
  EXPECT_EQ(body["kind"], "panic");
  EXPECT_EQ(body["message"], "crashed by SIGSEGV");
}

}  // namespace
}  // namespace dubdesk
