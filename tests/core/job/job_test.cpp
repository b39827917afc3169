// A job's cancel ticket, the kinds of jobs by name, the share of a part of a job, its "job"
// event and the reporter that sends only what the page would show differently.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/job/job.hpp"
#include "core/job/job_kinds.hpp"
#include "core/json/writer.hpp"
#include "support/invoke_harness.hpp"

namespace dubdesk {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The counter is static, so it outlives the jobs built from it, and they all draw their tickets
// from it. Each call begins a newer job, which makes the ticket given to an earlier call's job
// stale.
Job job_of(testing::InvokeHarness& harness, std::string project, std::string kind) {
  static const JobCounter counter;
  return Job(harness.emitter, std::move(project), std::move(kind), counter.begin());
}

TEST(JobTicket, GoesStaleOnACancelOrANewerJob) {
  const JobCounter counter;
  const JobTicket first = counter.begin();
  EXPECT_FALSE(first.stale());
  EXPECT_TRUE(first.check());
  const JobTicket second = counter.begin();  // a newer job of the same kind
  EXPECT_TRUE(first.stale());
  // This must stop the test on failure, because the next line reads error(), which exists only on
  // a failed result.
  ASSERT_FALSE(first.check());
  EXPECT_EQ(first.check().error(), error_new(ErrorCode::Cancelled));
  EXPECT_FALSE(second.stale());
  counter.cancel();
  EXPECT_TRUE(second.stale());
  // A cancel moves the counter just as a begin does, so begin, begin and cancel leave it at 3. A
  // ticket goes stale as soon as the counter has moved past it.
  EXPECT_EQ(counter.value(), 3u);
  // Another kind's counter is not touched.
  const JobCounter other;
  const JobTicket elsewhere = other.begin();
  counter.cancel();
  EXPECT_FALSE(elsewhere.stale());
}

// Joining is for jobs of one kind that run side by side: unlike begin, it leaves the tickets
// already handed out fresh. One cancel then ends them all together.
TEST(JobTicket, AJoinedJobGoesStaleOnlyOnACancel) {
  const JobCounter counter;
  const JobTicket first = counter.join();
  const JobTicket second = counter.join();  // beside the first
  EXPECT_FALSE(first.stale());
  EXPECT_FALSE(second.stale());
  counter.cancel();
  EXPECT_TRUE(first.stale());
  EXPECT_TRUE(second.stale());
  // A cancel reaches only the tickets taken before it, so the kind can be used again at once,
  // without a reset.
  EXPECT_FALSE(counter.join().stale());
}

TEST(JobKinds, EachKindByItsNameHasItsOwnCounter) {
  const JobKinds kinds;
  const JobTicket import = kinds.begin("import");
  const JobTicket first = kinds.join("process");
  const JobTicket second = kinds.join("process");
  (void)kinds.begin("import");  // a newer import
  // The second import made only the first import stale. The two process tickets were joined, and
  // they belong to another name, so they stay fresh.
  EXPECT_TRUE(import.stale());
  EXPECT_FALSE(first.stale() || second.stale());
  kinds.cancel("process");
  EXPECT_TRUE(first.stale() && second.stale());
  const JobTicket subtitles = kinds.begin("subtitles");
  // This begin comes after the subtitles ticket was taken, which would make that ticket stale if
  // the two names shared a counter.
  const JobTicket later_import = kinds.begin("import");
  EXPECT_FALSE(subtitles.stale() || later_import.stale());
  kinds.cancel_jobs();  // every kind
  EXPECT_TRUE(subtitles.stale() && later_import.stale());
}

TEST(JobKinds, ACancelCommandIsOneRegistration) {
  CommandTable table;
  // The command's name comes first, then the kind it cancels. The kind is fixed at registration,
  // which is why the command takes no arguments.
  register_cancel(table, "import_cancel", "import");
  const CommandEntry* entry = table.find("import_cancel");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mode, CommandMode::Light);
  EXPECT_EQ(entry->args, "");
  testing::InvokeHarness harness(&table);
  auto kinds = std::make_shared<JobKinds>();
  // The command finds the job kinds through the harness state, so they must be managed before the
  // invoke. The test keeps its own shared pointer to take tickets from the same counters.
  harness.state().manage(kinds);
  const JobTicket import = kinds->begin("import");
  const JobTicket process = kinds->join("process");
  // A successful cancel has no value to return, so the reply carries null under ok.
  EXPECT_EQ(testing::reply_json(harness.invoke("import_cancel")), Json({{"ok", nullptr}}));
  EXPECT_TRUE(import.stale());
  EXPECT_FALSE(process.stale());
}

TEST(JobProgress, ASharesFractionLandsInItsPartOfTheParent) {
  std::vector<std::pair<std::string, double>> seen;
  const ProgressSink parent = [&](std::string_view stage, double fraction) {
    seen.emplace_back(std::string(stage), fraction);
  };
  const ProgressSink part = progress_share(parent, 0.2, 0.6);
  // Shares nest: 0.5 of inner is 0.75 of part, and 0.2 + 0.75 * (0.6 - 0.2) gives 0.5 of the
  // parent.
  const ProgressSink inner = progress_share(part, 0.5, 1.0);  // the part's second half
  struct Case {
    const ProgressSink* sink;
    double fraction;
    double parent;
  };
  // A fraction outside 0 to 1 is held at the edge of its share, so -1 lands on 0.2 and 2 on 0.6. A
  // part can't report into its neighbour's range.
  const Case cases[] = {
      {&part, 0.0, 0.2},  {&part, 0.5, 0.4},  {&part, 1.0, 0.6},   {&part, -1.0, 0.2},
      {&part, 2.0, 0.6},  {&inner, 0.0, 0.4}, {&inner, 0.5, 0.5},  {&inner, 1.0, 0.6},
  };
  for (const Case& c : cases) {
    seen.clear();
    (*c.sink)("render", c.fraction);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "render");
    EXPECT_DOUBLE_EQ(seen[0].second, c.parent) << c.fraction;
  }
  seen.clear();
  // NaN isn't clamped to an edge or dropped: the parent is still called once and receives NaN. The
  // check needs isnan because NaN is not equal to itself.
  part("render", kNaN);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(std::isnan(seen[0].second));
}

TEST(JobProgress, PerMilleTruncatesAndSaturates) {
  struct Case {
    double fraction;
    std::int64_t per_mille;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // Truncation goes toward zero on both sides: 0.5004 gives 500.4 and then 500, and -0.0015 gives
  // -1.5 and then -1. 1e16 is finite, but 1e19 per mille is past the 64-bit range, so it
  // saturates. Casting such a double directly would be undefined behaviour.
  const Case cases[] = {
      {0.0, 0},       {0.5, 500},   {0.5004, 500}, {0.501, 501},  {0.9999, 999},
      {1.0, 1000},    {1.5, 1500},  {-0.0015, -1}, {-0.5, -500},  {kNaN, 0},
      {kInf, max},    {-kInf, min}, {1e300, max},  {-1e300, min}, {1e16, max},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(job_per_mille(c.fraction), c.per_mille) << c.fraction;
  }
}

TEST(JobProgress, SendsOnlyWhenTheStageOrThePerMilleChanges) {
  struct Step {
    std::string stage;
    double fraction;
    // Whether this step must add an event, given what the earlier steps of the same case have
    // sent.
    bool sent;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The comparison uses the per mille, not the raw fraction: 0.5 and 0.5004 are both 500, while
  // 0.501 is 501. Infinity and 1e300 saturate to the same value, so the second of them is held
  // back.
  const Case cases[] = {
      {"same per-mille is sent once",
       {{"asr", 0.5, true}, {"asr", 0.5, false}, {"asr", 0.5004, false}, {"asr", 0.501, true}}},
      {"a new stage is sent with the same fraction", {{"audio", 0.3, true}, {"vad", 0.3, true}}},
      {"the first report is sent, also empty and 0", {{"", 0.0, true}, {"", 0.0, false}}},
      {"NaN counts as 0", {{"x", kNaN, true}, {"x", kNaN, false}, {"x", 0.0, false},
                           {"x", 0.001, true}}},
      {"out of range fractions are compared too",
       {{"s", 2.0, true}, {"s", 2.0, false}, {"s", -1.0, true}, {"s", kInf, true},
        {"s", 1e300, false}}},
      {"going back to an older stage is sent", {{"a", 0.1, true}, {"b", 0.1, true},
                                                {"a", 0.1, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness and job for each case keep one case's last report from silencing the first
    // report of the next.
    testing::InvokeHarness harness;
    Job job = job_of(harness, "p1", "auto");
    const ProgressSink reporter = job.reporter();
    std::vector<Json> expected;
    for (const auto& step : c.steps) {
      reporter(step.stage, step.fraction);
      if (step.sent) {
        Json payload = Json::object();
        payload["project"] = "p1";
        payload["kind"] = "auto";
        payload["stage"] = step.stage;
        // The payload carries the fraction itself, not the per mille. NaN is compared as 0 but
        // still goes out as null, since JSON has no number for it.
        payload["done"] = std::isfinite(step.fraction) ? Json(step.fraction) : Json(nullptr);
        expected.push_back(payload);
      }
    }
    std::vector<Json> sent;
    for (const auto& event : harness.emitter.events()) {
      EXPECT_EQ(event.name, "job");
      EXPECT_EQ(event.target, "*");
      sent.push_back(event.payload);
    }
    // Comparing the whole lists catches an extra, a missing or a misplaced event alike.
    EXPECT_EQ(sent, expected);
  }
}

TEST(JobProgress, PayloadKeepsItsKeyOrderAndTheFractionAsGiven) {
  testing::InvokeHarness harness;
  job_of(harness, "", "models").send("download", 1.25);
  Job process = job_of(harness, "p", "process");
  // A direct send skips the reporter's comparison, so the identical second call below adds an
  // event too.
  process.send("", -kInf);
  process.send("", -kInf);  // sent on every call
  const auto events = harness.emitter.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], events[1]);
  // The comparison is made on text because it also fixes the key order. The 1.25 shows that send
  // doesn't clamp a fraction above 1.
  EXPECT_EQ(json_text(events[0].payload, JsonLayout::Compact).value(),
            R"({"project":"","kind":"models","stage":"download","done":1.25})");
  EXPECT_EQ(json_text(events[1].payload, JsonLayout::Compact).value(),
            R"({"project":"p","kind":"process","stage":"","done":null})");
}

}  // namespace
}  // namespace dubdesk
