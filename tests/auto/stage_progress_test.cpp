/*
 * Checks how progress within one stage becomes progress of the whole run. The first test calls the
 * mapping with a sink that records what it is given; the second sends it through a job's reporter,
 * which passes on a report when its per mille value has changed. Without translation the shares
 * are divided by 0.85, so that such a run also ends at 1.
 */
#include "auto/stage_progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/host_doubles.hpp"

namespace dubdesk {
namespace {

TEST(AutoStageProgress, StagesMapOntoTheirShareOfTheRun) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string stage;
    bool translate;
    double fraction;
    double overall;
  };
  // With translation, audio takes 0.05, vad 0.03 and asr 0.62, and translate starts at 0.85. Half
  // of asr is thus 0.05 + 0.03 + 0.31 = 0.39, or 0.39 / 0.85 without translation. Fractions are
  // held within 0 and 1, NaN counts as 0, and a stage name that is not known, even by letter case,
  // gives 1.
  const std::vector<Case> cases = {
      {"asr", true, 0.5, 0.39},
      {"asr", false, 0.5, 0.39 / 0.85},
      {"translate", true, 0.0, 0.85},
      {"translate", true, 1.0, 1.0},
      {"diarize", false, 1.0, 1.0},
      {"audio", true, 2.0, 0.05},
      {"audio", true, -1.0, 0.0},
      {"audio", false, nan, 0.0},
      {"vad", true, 0.5, 0.065},
      {"done", true, 0.0, 1.0},
      {"done", false, 0.5, 1.0},
      {"ASR", true, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage + (c.translate ? " translating " : " ") + std::to_string(c.fraction));
    std::vector<std::string> stages;
    std::vector<double> reported;
    auto_stage_progress(
        [&](std::string_view stage, double fraction) {
          stages.emplace_back(stage);
          reported.push_back(fraction);
        },
        c.translate, c.stage, c.fraction);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(stages[0], c.stage);
    EXPECT_NEAR(reported[0], c.overall, 1e-12);
    EXPECT_LE(reported[0], 1.0);
  }
  // The last stage of a run ends it exactly.
  double last = 0;
  auto_stage_progress([&](std::string_view, double fraction) { last = fraction; }, false,
                      "diarize", 1.0);
  // Compared exactly, since a sum of shares could miss 1 by a rounding error.
  EXPECT_EQ(last, 1.0);
}

TEST(AutoStageProgress, ThroughAJobOnlyChangesAreSent) {
  testing::RecordingEmitter emitter;
  JobCounter counter;
  Job job(emitter, "film", "auto", counter.begin());
  const ProgressSink reporter = job.reporter();
  auto_stage_progress(reporter, true, "asr", 0.5);
  auto_stage_progress(reporter, true, "asr", 0.5001);  // the same per mille: 390
  // 0.08 + 0.62 * 0.6 = 0.452 is a new per mille value, so this is the second event.
  auto_stage_progress(reporter, true, "asr", 0.6);
  const auto events = emitter.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload["kind"], "auto");
  EXPECT_EQ(events[0].payload["stage"], "asr");
  EXPECT_NEAR(events[0].payload["done"].get<double>(), 0.39, 1e-12);
  EXPECT_NEAR(events[1].payload["done"].get<double>(), 0.05 + 0.03 + 0.62 * 0.6, 1e-12);
}

}  // namespace
}  // namespace dubdesk
