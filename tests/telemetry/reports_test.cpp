/*
 * Checks the path of an error report from its raw form to a file in the outbox. check_report first
 * refuses bad kinds, codes and sizes; an accepted report is then scrubbed of private text, cut to
 * its bounds and filed, unless consent, an earlier identical report or the limit per run stops it.
 * Those last cases still return success, so the tests count queued items as well as looking at the
 * result. The consent state and the values to redact belong to the telemetry object, and each test
 * opens its own.
 */
#include "telemetry/reports.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "telemetry/client_fields.hpp"
#include "telemetry_fixture.hpp"

namespace dubdesk {
namespace {

using testing::TelemetryFixture;

// A report of kind `js` carries no code, and one that does is refused.
Report js(std::string message) { return Report{"js", std::nullopt, std::move(message), std::nullopt, std::nullopt}; }

struct RefusedReport {
  Report report;
  const char* detail;
};

// The kind and code must fit together: `js` takes no code, `fault` needs one, and `panic` is not
// accepted through this entry. The size rows are one past 16384 bytes of message, 200 frames and
// 4096 bytes in a frame. These limits refuse the whole report, unlike the smaller bounds in the
// next test, which shorten it.
TEST(CheckReport, RefusesBadKindsCodesAndSizes) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  for (const auto& [report, detail] : std::vector<RefusedReport>{
           {Report{"js", "internal", std::nullopt, std::nullopt, std::nullopt}, "kind"},
           {Report{"fault", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "kind"},
           {Report{"panic", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "kind"},
           {Report{"Js", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "kind"},
           {Report{"fault", "cancelled", std::nullopt, std::nullopt, std::nullopt}, "code: not a bug"},
           {js(std::string(16385, 'm')), "report too large"},
           {Report{"js", std::nullopt, std::nullopt, std::vector<std::string>(201, "f"), std::nullopt},
            "report too large"},
           {Report{"js", std::nullopt, std::nullopt, std::vector<std::string>{std::string(4097, 'f')},
                   std::nullopt},
            "report too large"},
       }) {
    auto checked = check_report(telemetry, report);
    ASSERT_FALSE(checked) << report.kind;
    EXPECT_EQ(checked.error().params.value("detail", ""), detail) << report.kind;
  }
  EXPECT_TRUE(fixture.queued().empty());
}

TEST(CheckReport, FilesAScrubbedBoundedReport) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  // The blank frame is dropped, and the 61 that remain are cut to 50 with this `Vec` frame still
  // in front.
  std::vector<std::string> stack = {"  ", "at Vec<T>::push /home/editor/x.wav"};
  for (int i = 0; i < 60; ++i) stack.push_back("frame " + std::to_string(i));
  Report report{"fault", "io", "failed on /home/editor/Films/a b.wav " + std::string(3000, 'z'),
                std::move(stack), "export_mix"};
  ASSERT_TRUE(check_report(telemetry, report));
  const auto items = fixture.queued();
  ASSERT_EQ(items.size(), 1u);
  const Json& body = items[0].body;
  EXPECT_EQ(items[0].path, "/v1/reports");
  EXPECT_EQ(body["kind"], "fault");
  EXPECT_EQ(body["code"], "io");
  const auto message = body["message"].get<std::string>();
  // A space ends a path segment for the scrub, so "a b.wav" turns into a folder placeholder
  // followed by an audio one.
  EXPECT_TRUE(message.starts_with("failed on ~/<dir>/<dir> <audio>.wav zzz")) << message;
  EXPECT_EQ(message.size(), 2000u);
  EXPECT_EQ(body["action"], "export_mix");
  ASSERT_EQ(body["stack"].size(), 50u);
  // In frames the angle brackets are replaced by single quotation marks, both those of the
  // template and those of the placeholder, unlike in the message.
  EXPECT_EQ(body["stack"][0], "at Vec\u2039T\u203a::push ~/\u2039audio\u203a.wav");
  EXPECT_EQ(items[0].created, body["at"]);
  // Member order is part of the expected layout, so the keys are compared as a list and not as a
  // set.
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "code", "message", "action", "at", "stack"}));
}

// The media server's secret and the library folder leave in no form, not only inside the
// address or path shapes the scrub knows.
TEST(CheckReport, RedactsTheRunsSecretAndLibraryByValue) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  const std::string secret = "9f5ba20053f3e4cffb35eb4710a66388";
  add_private_secret(telemetry, secret);
  // The folder is given with a trailing slash, yet the messages below must match without one.
  read_library_with(telemetry, [](bool) { return std::filesystem::path("/mnt/Acme Films/"); });
  // The secret is matched in either letter case. Below the library the project folder is hidden
  // too, while `takes` stays readable.
  const struct {
    std::string message;
    const char* sent;
  } cases[] = {
      {"token " + secret + " refused", "token <secret> refused"},
      {"key=9F86D081884C7D659A2FEAA0C55AD015;", "key=<secret>;"},
      {"the library /mnt/Acme Films is full", "the library <library> is full"},
      {"lost /mnt/Acme Films/film-1/takes", "lost <library>/<project>/takes"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(check_report(telemetry, Report{"js", std::nullopt, c.message,
                                               std::vector<std::string>{"at " + c.message},
                                               std::nullopt}));
  }
  // Compared as sets, because files created in the same second are ordered by their id and not by
  // when they were filed.
  std::set<std::string> sent, expected;
  for (const auto& c : cases) expected.insert(c.sent);
  for (const auto& item : fixture.queued()) {
    sent.insert(item.body["message"].get<std::string>());
    // Frames use other brackets than messages, so they are checked only for what must not appear.
    const std::string frame = item.body["stack"][0];
    for (const char* leak : {"9f86", "9F86", "Acme"}) {
      EXPECT_EQ(frame.find(leak), std::string::npos) << frame;
    }
  }
  EXPECT_EQ(sent, expected);
}

// A bad action is dropped and the report is still filed. The added "x" makes the three messages
// differ; otherwise they could be taken for repeats and not be queued.
TEST(CheckReport, DropsAnIllFormedActionAndAnEmptyMessage) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  for (const char* action : {"Export", "export-mix", ""}) {
    ASSERT_TRUE(check_report(telemetry, Report{"js", std::nullopt, std::string(action) + "x",
                                               std::nullopt, std::string(action)}));
  }
  ASSERT_TRUE(check_report(telemetry, js("")));
  const auto items = fixture.queued();
  ASSERT_EQ(items.size(), 4u);
  for (const auto& item : items) EXPECT_FALSE(item.body.contains("action"));
  EXPECT_EQ(std::count_if(items.begin(), items.end(),
                          [](const Item& item) { return !item.body.contains("message"); }),
            1);
}

// The repeat succeeds without filing anything. With "same" already queued, only 29 of the 40
// others fit under the limit of 30, and the calls past it succeed as well.
TEST(SendReport, FilesEachReportOnceAndAtMostThirtyARun) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  ASSERT_TRUE(check_report(telemetry, js("same")));
  ASSERT_TRUE(check_report(telemetry, js("same")));
  EXPECT_EQ(fixture.queued().size(), 1u);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(check_report(telemetry, js("other " + std::to_string(i))));
  EXPECT_EQ(fixture.queued().size(), 30u);
}

// Once the user has been asked, a report is filed only with `errors` set. The other tests leave
// consent untouched, and their reports are queued.
TEST(SendReport, FollowsTheErrorConsent) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  fixture.change(telemetry, [](TelemetryState& state) { state.asked = true; });
  ASSERT_TRUE(check_report(telemetry, js("refused")));
  EXPECT_TRUE(fixture.queued().empty());
  fixture.change(telemetry, [](TelemetryState& state) { state.errors = true; });
  ASSERT_TRUE(check_report(telemetry, js("allowed")));
  EXPECT_EQ(fixture.queued().size(), 1u);
  EXPECT_TRUE(check_report(Telemetry{}, js("no telemetry")));
}

TEST(SendReport, DropsLastFramesUntilTheBodyFits) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  // 490 characters of three bytes each: 50 such frames are far over the body's limit.
  std::string wide;
  for (int i = 0; i < 490; ++i) wide += "\u4e00";
  std::vector<std::string> long_frames(50, wide);
  // The number at the end of a frame gives its original position. If the last kept frame ends in
  // kept - 1, frames were removed from the end only.
  for (std::size_t i = 0; i < long_frames.size(); ++i) long_frames[i] += std::to_string(i);
  ASSERT_TRUE(check_report(telemetry, Report{"js", std::nullopt, "m", long_frames, std::nullopt}));
  const Json body = fixture.queued()[0].body;
  // A frame takes about 1475 bytes in the body, so roughly 43 of them fit into 64512.
  const std::size_t kept = body["stack"].size();
  EXPECT_LT(kept, 50u);
  EXPECT_GT(kept, 30u);
  EXPECT_LE(body.dump().size(), 64512u + 10);
  EXPECT_TRUE(body["stack"].back().get<std::string>().ends_with(std::to_string(kept - 1)));
}

TEST(SendReport, GivesUpAtOnceWhenALockIsHeld) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  // The guard lives to the end of the test, so a call that waited for this lock would never
  // return. GiveUp has to answer "busy" instead.
  auto held = telemetry.core->state.lock();
  auto sent = send_report(telemetry, js("crash"), ReportWait::GiveUp);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().params.value("detail", ""), "busy");
}

TEST(ClientFields, AddsTheCommonFieldsToAnObject) {
  TelemetryFixture fixture;
  auto telemetry = fixture.open();
  // A body that is not an object is replaced by one holding just the common fields.
  const Json fields = client_fields(*telemetry.core, Json::array({1}));
  EXPECT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields["install"], fixture.state(telemetry).install);
  // A common field overrides the caller's value but keeps its place, so `os` is still first. The
  // expected value ties this test to 64-bit x86 Linux.
  const Json kept = client_fields(*telemetry.core, Json({{"os", "x"}, {"kind", "idea"}}));
  EXPECT_EQ(kept.begin().key(), "os");
  EXPECT_EQ(kept["os"], "linux-x86_64");
}

}  // namespace
}  // namespace dubdesk
