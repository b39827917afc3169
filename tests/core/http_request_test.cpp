/*
 * Runs http_send against a scripted HTTPS server on the loopback address and checks both ends: the
 * result the caller gets and the requests the server saw. Each test gives the server a function
 * that turns a request into an answer, so redirects, error statuses and stalls can be produced at
 * will. A received answer counts as success whatever its status, unless the request asks
 * otherwise; failures carry a kind and a message. The suite first makes the test authority
 * trusted, which the HTTPS requests depend on.
 */
#include "core/http_request.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "support/loopback_https.hpp"

namespace dubdesk {
namespace {

using testing::LoopbackHttps;
using testing::ScriptedAnswer;
using testing::SeenRequest;

class HttpRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::trust_test_authority(); }
};

TEST_F(HttpRequestTest, SendsTheRequestAsAskedAndKeepsTheAnswer) {
  // Status and body depend on the method, so a request sent with the wrong one shows up in the
  // answer too.
  LoopbackHttps server([](const SeenRequest& seen) {
    return ScriptedAnswer{.status = seen.method == "POST" ? 201 : 200,
                          .headers = {{"X-Answer", " kept "}},
                          .body = "answered " + seen.method};
  });
  const auto got = http_send(HttpRequest{.url = server.base_url() + "/v1/feed?x=1",
                                         .headers = {{"X-Probe", "kept"}},
                                         .body_limit = 100});
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "answered GET");
  // The blanks around the scripted value are trimmed, and the name is found in either case.
  EXPECT_EQ(got->header("x-answer"), "kept");
  EXPECT_EQ(got->header("X-ANSWER"), "kept");
  EXPECT_EQ(got->header("x-missing"), std::nullopt);

  const auto posted = http_send(HttpRequest{.method = "POST",
                                            .url = server.base_url() + "/v1/reports",
                                            .headers = {{"content-type", "application/json"}},
                                            .body = R"({"a":1})"});
  ASSERT_TRUE(posted) << posted.error().message;
  EXPECT_EQ(posted->status, 201);
  EXPECT_EQ(posted->body, "") << "a body limit of 0 keeps no body";

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/v1/feed?x=1");
  EXPECT_EQ(seen[0].header("user-agent"), "Dubdesk");
  EXPECT_EQ(seen[0].header("x-probe"), "kept");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, R"({"a":1})");
  EXPECT_EQ(seen[1].header("content-type"), "application/json");
  EXPECT_EQ(seen[1].header("expect"), "");
}

TEST_F(HttpRequestTest, EveryStatusIsAnAnswerAndRedirectsAreNotFollowed) {
  // The Location header goes out with each status, so a client that followed redirects would show
  // up as a second request on the server.
  for (const int status : {302, 404, 429, 503}) {
    LoopbackHttps server([&](const SeenRequest&) {
      return ScriptedAnswer{.status = status, .headers = {{"Location", "/elsewhere"}}};
    });
    const auto got = http_send(HttpRequest{.url = server.base_url() + "/first"});
    ASSERT_TRUE(got) << status << ": " << got.error().message;
    EXPECT_EQ(got->status, status);
    EXPECT_EQ(server.seen().size(), 1u) << status;
  }
}

// A chain /hop/N redirects to /hop/N-1 down to /hop/0, which answers 206 with a body.
TEST_F(HttpRequestTest, ARequestThatAllowsRedirectsFollowsThemWithinItsBound) {
  LoopbackHttps server([](const SeenRequest& seen) {
    // "/hop/" is five characters long, so what follows is the number: "/hop/10" gives 10.
    const int left = std::stoi(seen.target.substr(5));
    if (left == 0) return ScriptedAnswer{.status = 206, .body = "end"};
    return ScriptedAnswer{.status = 302, .headers = {{"Location", "/hop/" + std::to_string(left - 1)}}};
  });
  // Sits on both sides of the bound: from /hop/10 the end is ten redirects away, which is just
  // allowed, and from /hop/11 it is one too many.
  for (const int hops : {10, 11}) {
    SCOPED_TRACE(hops);
    // Collects each reported status, so a report for one of the 302 answers on the way would make
    // the list longer than one.
    std::vector<long> statuses;
    std::string body;
    const auto got = http_send(HttpRequest{
        .url = server.base_url() + "/hop/" + std::to_string(hops),
        .headers = {{"Range", "bytes=3-"}},
        .body_limit = 100,
        .on_body = [&](std::string_view piece) { body += piece; return true; },
        .max_redirects = 10,
        .on_status = [&](long status) { statuses.push_back(status); return true; }});
    if (hops == 10) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(got->status, 206);
      EXPECT_EQ(statuses, std::vector<long>{206}) << "only the final answer's status is told";
      EXPECT_EQ(body, "end");
      const auto seen = server.seen();
      // Ten redirects and the final answer make eleven requests.
      ASSERT_EQ(seen.size(), 11u);
      EXPECT_EQ(seen.back().header("range"), "bytes=3-") << "the header goes along every hop";
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, HttpFailure::Kind::NoAnswer);
      EXPECT_NE(got.error().message.find("redirect"), std::string::npos) << got.error().message;
      EXPECT_TRUE(body.empty());
    }
  }
}

TEST_F(HttpRequestTest, AnErrorStatusFailsARequestThatAsksSoAndHandsOnNoBody) {
  for (const int status : {404, 500}) {
    LoopbackHttps server([&](const SeenRequest&) {
      return ScriptedAnswer{.status = status, .body = "not the file"};
    });
    // Turns true at the first piece of body, so it shows that the error page never reaches a
    // caller who would store it as the file.
    bool told = false;
    const auto got = http_send(HttpRequest{.url = server.base_url() + "/file",
                                           .body_limit = 100,
                                           .on_body = [&](std::string_view) { told = true; return true; },
                                           .fail_on_error_status = true});
    ASSERT_FALSE(got) << status;
    // The same statuses are plain answers without the flag; with it they become a failure whose
    // message names the status.
    EXPECT_EQ(got.error().kind, HttpFailure::Kind::NoAnswer);
    EXPECT_NE(got.error().message.find(std::to_string(status)), std::string::npos) << got.error().message;
    EXPECT_FALSE(told) << status;
  }
}

// A server that holds the answer back: the request asks to go on about once a second, even
// before any byte came, and stops when told not to.
TEST_F(HttpRequestTest, ARequestThatMayNotProceedStopsWhileTheServerStalls) {
  LoopbackHttps server([](const SeenRequest&) { return ScriptedAnswer{.hang = true}; });
  // Counts the questions: the first two calls return true, since 1 and 2 are below 3, and the
  // third returns false and ends the request.
  int asked = 0;
  const auto got = http_send(HttpRequest{.url = server.base_url() + "/stall",
                                         .timeout = std::chrono::seconds(0),
                                         .proceed = [&] { return ++asked < 3; }});
  ASSERT_FALSE(got);
  // Kind Stopped shows that the callback ended the request; with the timeout given as zero,
  // running out of time must not be what ended it.
  EXPECT_EQ(got.error().kind, HttpFailure::Kind::Stopped) << got.error().message;
  EXPECT_EQ(asked, 3);
}

TEST_F(HttpRequestTest, FailuresSayWhatHappened) {
  LoopbackHttps server([](const SeenRequest& seen) {
    // 4096 bytes are one more than the limit of 4095 in the first case and well inside the 8192 of
    // the second, so there only the progress callback can end the transfer.
    return ScriptedAnswer{.body = std::string(4096, 'x'), .hang = seen.target == "/hang"};
  });
  struct Case {
    std::string label;
    HttpRequest request;
    HttpFailure::Kind kind;
  };
  const std::string base = server.base_url();
  // Being stopped and being too large have kinds of their own. A timeout, a refused connection and
  // a scheme that is not for the web all count as no answer.
  const std::vector<Case> cases = {
      {"body over the limit",
       {.url = base + "/big", .body_limit = 4095},
       HttpFailure::Kind::TooLarge},
      {"stopped by progress",
       {.url = base + "/big", .body_limit = 8192, .on_progress = [](auto, auto) { return false; }},
       HttpFailure::Kind::Stopped},
      {"no answer in time",
       {.url = base + "/hang", .timeout = std::chrono::seconds(1)},
       HttpFailure::Kind::NoAnswer},
      {"nothing listening", {.url = "https://127.0.0.1:1/"}, HttpFailure::Kind::NoAnswer},
      {"not a web address", {.url = "file:///etc/passwd"}, HttpFailure::Kind::NoAnswer},
  };
  for (const Case& c : cases) {
    const auto got = http_send(c.request);
    ASSERT_FALSE(got) << c.label;
    EXPECT_EQ(got.error().kind, c.kind) << c.label << ": " << got.error().message;
    EXPECT_FALSE(got.error().message.empty()) << c.label;
  }
}

TEST_F(HttpRequestTest, ProgressCountsTheBodyAgainstItsLength) {
  LoopbackHttps server(
      [](const SeenRequest&) { return ScriptedAnswer{.body = std::string(300000, 'x')}; });
  // Kept between calls so that each report can be compared with the one before: the count may
  // stand still but not fall.
  std::uint64_t last = 0;
  std::uint64_t length = 0;
  const auto got = http_send(HttpRequest{.url = server.base_url() + "/font",
                                         .body_limit = 300000,
                                         .on_progress = [&](std::uint64_t done, std::uint64_t of) {
                                           EXPECT_GE(done, last);
                                           last = done;
                                           length = of;
                                           return true;
                                         }});
  ASSERT_TRUE(got) << got.error().message;
  // The body is exactly as long as its limit and still accepted; only a longer one is refused.
  EXPECT_EQ(got->body.size(), 300000u);
  EXPECT_EQ(last, 300000u);
  EXPECT_EQ(length, 300000u);
}

TEST_F(HttpRequestTest, AServerOutsideTheTrustedAuthoritiesIsRefused) {
  LoopbackHttps server([](const SeenRequest&) { return ScriptedAnswer{}; });
  ::unsetenv("SSL_CERT_FILE");
  const auto got = http_send(HttpRequest{.url = server.base_url() + "/"});
  // Trust is restored before the first check, because a failing ASSERT leaves the test at once and
  // the tests after it would run without the authority.
  testing::trust_test_authority();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, HttpFailure::Kind::NoAnswer);
  // The certificate is refused during the handshake, before the request itself is sent, so the
  // server has none to record.
  EXPECT_TRUE(server.seen().empty());
}

// The test server is the harness of every download test: one made and dropped before its
// thread got going once hung its test for good.
TEST_F(HttpRequestTest, TheTestServerDroppedAtOnceEnds) {
  // Shared with the detached thread, which may outlive this function when the wait runs out; a
  // promise on the stack would then be gone when the thread sets it.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  // Detached, so that a hang fails this test instead of holding the whole run.
  std::thread([done] {
    for (int i = 0; i < 100; ++i) {
      // The server is destroyed at the end of each turn, right after it was made and without a
      // request, which repeats the tight timing a hundred times.
      LoopbackHttps server([](const SeenRequest&) { return ScriptedAnswer{}; });
    }
    done->set_value();
  }).detach();
  // The promise is set only after the last server has ended, so one that hangs shows up here as a
  // timeout after 60 seconds.
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
}  // namespace dubdesk
