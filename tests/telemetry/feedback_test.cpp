/*
 * Follows user feedback from its bounds check to one of three ends: sent, queued or refused with
 * an error. check_feedback runs before send_feedback, which cleans the text, adds the common
 * client fields and hands the body to the transport. The fixture's transport records requests and
 * plays back prepared outcomes, so a test can steer the result and then look at the requests, the
 * outbox and the session log.
 */
#include "telemetry/feedback.hpp"

#include <gtest/gtest.h>

#include "telemetry/session_log.hpp"
#include "telemetry_fixture.hpp"

namespace dubdesk {
namespace {

using testing::TelemetryFixture;

// Feedback with no email and no log, so that only the description can be at fault.
Feedback idea(std::string description) {
  return Feedback{std::move(description), std::nullopt, std::nullopt, "idea"};
}

std::string emoji() { return "\xF0\x9F\x98\x80"; }  // outside the Basic Multilingual Plane

struct RefusedFeedback {
  Feedback feedback;
  const char* detail;
};

// The description is measured in UTF-16 units after trimming: 4999 letters and an emoji of two
// units make 5001, one too many, and three spaces make none. Far larger inputs get "too long"
// instead.
TEST(Feedback, RefusesWhatIsOutOfBounds) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  for (const auto& [feedback, detail] : std::vector<RefusedFeedback>{
           {Feedback{"x", std::nullopt, std::nullopt, "Idea"}, "kind: problem or idea"},
           {idea(std::string(65537, 'x')), "too long"},
           {Feedback{"x", std::string(255, 'e'), std::nullopt, "idea"}, "too long"},
           {Feedback{"x", std::nullopt, std::string(300000, 'l'), "problem"}, "too long"},
           {idea("   "), "description: 1 to 5000 characters"},
           {idea(std::string(4999, 'x') + emoji()), "description: 1 to 5000 characters"},
           {Feedback{"x", "not-an-address", std::nullopt, "idea"}, "email"},
       }) {
    const Feedback& given = feedback;  // a lambda cannot capture a structured binding in clang 14
    // Sending runs only if the check passes, and the map drops the answer text, so either step's
    // error ends up in `sent`.
    auto sent = check_feedback(given).and_then([&] { return send_feedback(telemetry, given).map([](auto&&) {}); });
    ASSERT_FALSE(sent) << detail;
    EXPECT_EQ(sent.error().params.value("detail", ""), detail);
  }
  EXPECT_TRUE(fixture.transport->sent().empty());
  // A default Telemetry makes feedback fail with an error, whereas check_report accepts a report
  // in the same situation.
  auto none = send_feedback(Telemetry{}, idea("x"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().params.value("detail", ""), "this build has no telemetry");
}

TEST(Feedback, SendsThePreparedBodyWithTheCommonFields) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  std::string log;
  // Each line is 426 bytes, 213,000 in total, so the log has to be shortened to fit under 65536.
  for (int i = 0; i < 500; ++i) log += "saved /home/editor/x.wav " + std::string(400, 'l') + "\n";
  // 15 characters, 4983 more and one of two UTF-16 units: 5000.
  const Feedback feedback{"  line\r\none\tend\x07 " + std::string(4983, 'd') + emoji(), "  ",
                          log, "problem"};
  auto sent = send_feedback(telemetry, feedback);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, "sent");
  const auto requests = fixture.transport->sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/feedback");
  const Json& body = requests[0].body;
  // The outer spaces and the bell character are gone and CRLF has become a single line feed, while
  // the tab stays.
  EXPECT_TRUE(body["description"].get<std::string>().starts_with("line\none\tend "));
  EXPECT_FALSE(body.contains("email"));
  const auto sent_log = body["log"].get<std::string>();
  EXPECT_LT(sent_log.size(), 65536u);
  EXPECT_TRUE(sent_log.starts_with("saved ~/<audio>.wav lll"));
  EXPECT_FALSE(sent_log.ends_with("\n"));
  EXPECT_EQ(body["app_version"], "0.4.1");
  EXPECT_NE(session_log_text(telemetry).find("feedback sent"), std::string::npos);
}

// A stated wait is used as given; without one, or after a failure, the item waits 60 seconds. The
// first attempt already counts as a try.
TEST(Feedback, QueuesWhatTheServiceCannotTakeNow) {
  struct Case {
    SendOutcome outcome;
    std::int64_t wait;
    const char* line;
  };
  for (const auto& [outcome, wait, line] : std::vector<Case>{
           {SendRateLimited{120}, 120, "feedback queued: rate limited"},
           {SendRateLimited{std::nullopt}, 60, "feedback queued: rate limited"},
           {SendFailed{"HTTP 503"}, 60, "feedback queued: HTTP 503"},
       }) {
    TelemetryFixture fixture;
    auto telemetry = fixture.open();
    fixture.transport->answer({outcome});
    auto sent = send_feedback(telemetry, Feedback{"hello", " a@b.org ", "", "idea"});
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, "queued");
    const auto items = fixture.queued();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tries, 1u);
    EXPECT_EQ(items[0].after, items[0].created + wait);
    // The stored body lacks the common fields such as app_version. The email is trimmed and the
    // empty log left out.
    EXPECT_EQ(items[0].body, Json({{"kind", "idea"}, {"description", "hello"}, {"email", "a@b.org"}}));
    EXPECT_NE(session_log_text(telemetry).find(line), std::string::npos) << line;
  }
}

TEST(Feedback, ARefusalIsTheAnswerAndNothingIsQueued) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  fixture.transport->answer({SendRefused{400}});
  auto sent = send_feedback(telemetry, idea("hello"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code, ErrorCode::ReportRefused);
  EXPECT_EQ(sent.error().params.value("detail", ""), "HTTP 400");
  EXPECT_TRUE(fixture.queued().empty());
}

// 4998 letters plus two units for the emoji is exactly the limit of 5000.
TEST(Feedback, AcceptsFiveThousandUtf16Units) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  EXPECT_TRUE(send_feedback(telemetry, idea(std::string(4998, 'x') + emoji())));
}

}  // namespace
}  // namespace dubdesk
