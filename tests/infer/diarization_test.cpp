// The diarization run against a runtime of test doubles: what it hands the runtime, what it
// keeps of the answer, and that it releases everything on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/job/job_ticket.hpp"
#include "infer/diarization.hpp"
#include "infer/inference_threads.hpp"

namespace dubdesk {

// The runtime's handles; the doubles never look inside them.
struct SherpaDiarizer {};
struct SherpaDiarizationResult {};

namespace {

// What the doubles saw and are to answer; one run at a time.
struct Runtime {
  // The struct is copied as it stands, so a pointer in it is only good while what it points at
  // lives. The two model paths are therefore kept beside it as strings of their own.
  SherpaDiarizationConfig config{};
  std::string segmentation;
  std::string embedding;
  std::vector<float> received;
  std::vector<SherpaSegment> answer;
  std::vector<SherpaSegment> sorted;  // handed out by the sort, until released
  bool fail_create = false;
  bool fail_process = false;
  int live = 0;  // handles made and not yet released
  std::vector<std::string> calls;
};
// Global because the doubles are plain functions with no argument that could carry state. A fresh
// value replaces it before each test of the fixture and before each row of the failure table, so
// no count or call leaks from one run into the next.
Runtime runtime;
SherpaDiarizer the_diarizer;
SherpaDiarizationResult the_result;

const SherpaDiarizer* fake_create(const SherpaDiarizationConfig* config) {
  runtime.calls.push_back("create");
  // The call is noted before the failure, so a refused create shows in `calls` but adds nothing to
  // `live`: a null answer leaves nothing to release.
  if (runtime.fail_create) return nullptr;
  runtime.config = *config;
  runtime.segmentation = config->segmentation.pyannote.model;
  runtime.embedding = config->embedding.model;
  ++runtime.live;
  return &the_diarizer;
}
const SherpaDiarizationResult* fake_process(const SherpaDiarizer*, const float* samples, std::int32_t n) {
  runtime.calls.push_back("process");
  // Copied during the call, so the test can compare the samples after the run without relying on
  // the pointer.
  runtime.received.assign(samples, samples + n);
  if (runtime.fail_process) return nullptr;
  ++runtime.live;
  return &the_result;
}
std::int32_t fake_count(const SherpaDiarizationResult*) {
  return static_cast<std::int32_t>(runtime.answer.size());
}
// The sorted array counts as a handle of its own, apart from the result it came from, so it needs
// its own release to bring `live` back to zero. Like the count and the releases, this call is not
// noted in `calls`.
const SherpaSegment* fake_sort(const SherpaDiarizationResult*) {
  ++runtime.live;
  runtime.sorted = runtime.answer;
  std::sort(runtime.sorted.begin(), runtime.sorted.end(),
            [](const auto& a, const auto& b) { return a.start < b.start; });
  return runtime.sorted.data();
}
void fake_destroy_segments(const SherpaSegment* segments) {
  // Only the very pointer that the sort handed out may come back. This holds because nothing
  // changes `sorted` between the sort and the release.
  EXPECT_EQ(segments, runtime.sorted.data());
  --runtime.live;
}
void fake_destroy_result(const SherpaDiarizationResult*) { --runtime.live; }
void fake_destroy(const SherpaDiarizer*) { --runtime.live; }

class Diarization : public ::testing::Test {
 protected:
  void SetUp() override { runtime = Runtime{}; }

  static SherpaDiarizationApi api() {
    // The functions are matched to the table by position, so this order has to follow the order of
    // its fields.
    return {fake_create, fake_process, fake_count, fake_sort, fake_destroy_segments,
            fake_destroy_result, fake_destroy};
  }

  // The check counts its own calls and asks to stop once more than `abort_after` have been made.
  // With 0 the first call stops (1 > 0); with 1 the first passes and the second stops (2 > 1).
  // Both callbacks capture the fixture, so the control must not outlive it.
  InferenceControl watched() {
    return {[this] { return ++checks > abort_after; },
            [this](std::string_view stage, double done) { progress.emplace_back(stage, done); }};
  }

  int checks = 0;
  // No run reaches this count, so a test that does not set it is never stopped.
  int abort_after = std::numeric_limits<int>::max();
  std::vector<std::pair<std::string, double>> progress;
};

TEST_F(Diarization, DefaultsAndWhatTheRuntimeIsHanded) {
  DiarizationParams params = diarization_defaults();
  EXPECT_EQ(params.num_clusters, -1);
  EXPECT_FLOAT_EQ(params.threshold, 0.5f);
  EXPECT_FLOAT_EQ(params.min_duration_on, 0.3f);
  EXPECT_FLOAT_EQ(params.min_duration_off, 0.5f);
  EXPECT_GE(params.threads, 1);
  EXPECT_LE(params.threads, inference_threads());

  params.segmentation_model = "/m/seg.onnx";
  params.embedding_model = "/m/emb.onnx";
  params.num_clusters = 3;
  params.threads = 2;
  const std::vector<float> samples = {0.25f, -0.5f, 1.0f};
  ASSERT_TRUE(diarize(api(), params, samples, watched()));
  EXPECT_EQ(runtime.segmentation, "/m/seg.onnx");
  EXPECT_EQ(runtime.embedding, "/m/emb.onnx");
  EXPECT_EQ(runtime.config.segmentation.num_threads, 2);
  EXPECT_EQ(runtime.config.embedding.num_threads, 2);
  EXPECT_FLOAT_EQ(runtime.config.segmentation.pyannote.window_shift_ratio, 0.1f);
  // Read after the run has returned, so the provider has to point at text that outlives the call.
  EXPECT_STREQ(runtime.config.segmentation.provider, "cpu");
  EXPECT_EQ(runtime.config.clustering.num_clusters, 3);
  EXPECT_FLOAT_EQ(runtime.config.clustering.threshold, 0.5f);
  EXPECT_EQ(runtime.config.clustering.compute_confidence, 0);
  EXPECT_FLOAT_EQ(runtime.config.min_duration_on, 0.3f);
  EXPECT_FLOAT_EQ(runtime.config.min_duration_off, 0.5f);
  EXPECT_EQ(runtime.received, samples);
  EXPECT_EQ(runtime.live, 0);
  // The whole list is compared: one report at the start, one at the end, and none between.
  EXPECT_EQ(progress, (std::vector<std::pair<std::string, double>>{{"diarize", 0}, {"diarize", 1}}));
}

TEST_F(Diarization, SegmentsComeInOrderWithoutTheUnusable) {
  const float nan = std::nanf("");
  // Out of order on purpose. Three entries must go: the one of no length (4.0 to 4.0), the one
  // with speaker -1 and the one whose start is not a number. The other three come back by start:
  // 0.5, 2.0, 7.0.
  runtime.answer = {{2.0f, 3.0f, 1}, {0.5f, 1.5f, 0}, {4.0f, 4.0f, 0}, {5.0f, 6.0f, -1},
                    {nan, 7.0f, 2},  {7.0f, 8.5f, 2}};
  const auto segments = diarize(api(), diarization_defaults(), std::vector<float>(16, 0.0f), watched());
  ASSERT_TRUE(segments);
  EXPECT_EQ(*segments, (std::vector<SpeakerSegment>{{0.5, 1.5, 0}, {2.0, 3.0, 1}, {7.0, 8.5, 2}}));
  EXPECT_EQ(runtime.live, 0);
}

TEST_F(Diarization, FailuresAndStopsReleaseWhatWasMade) {
  struct Case {
    const char* what;
    bool fail_create;
    bool fail_process;
    int abort_after;  // checks that pass
    ErrorCode code;
    std::vector<std::string> calls;
  };
  // A limit of 9 is more checks than these runs make, so those rows fail only through the runtime.
  // In the last row the first check passes and the next one, after the processing, stops the run
  // with a result already made, which must still be released.
  const std::vector<Case> cases = {
      {"stopped before the models load", false, false, 0, ErrorCode::Cancelled, {}},
      {"models that do not load", true, false, 9, ErrorCode::Internal, {"create"}},
      {"a run that fails", false, true, 9, ErrorCode::Internal, {"create", "process"}},
      {"stopped during the run", false, false, 1, ErrorCode::Cancelled, {"create", "process"}},
  };
  for (const auto& c : cases) {
    runtime = Runtime{};
    runtime.fail_create = c.fail_create;
    runtime.fail_process = c.fail_process;
    runtime.answer = {{0.0f, 1.0f, 0}};
    checks = 0;
    abort_after = c.abort_after;
    progress.clear();
    const auto segments = diarize(api(), diarization_defaults(), std::vector<float>(4, 0.0f), watched());
    ASSERT_FALSE(segments) << c.what;
    EXPECT_EQ(segments.error().code, c.code) << c.what;
    EXPECT_EQ(runtime.calls, c.calls) << c.what;
    EXPECT_EQ(runtime.live, 0) << c.what;
    // A failed run may have reported its start, but must not have reported that it finished.
    EXPECT_TRUE(progress.empty() || progress.back().second == 0) << c.what;
  }
}

TEST(InferenceControl, AJobsTicketAndSink) {
  JobCounter counter;
  std::vector<double> seen;
  const InferenceControl control =
      job_control(counter.begin(), [&seen](std::string_view, double done) { seen.push_back(done); });
  EXPECT_TRUE(control.check());
  control.progress("diarize", 0.5);
  EXPECT_EQ(seen, std::vector<double>{0.5});
  // Cancelling makes the ticket handed out earlier stale, so the same control that passed above
  // now answers with an error.
  counter.cancel();
  const auto stopped = control.check();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, ErrorCode::Cancelled);
  // A control without callbacks lets the work go on.
  EXPECT_TRUE(InferenceControl{}.check());
}

}  // namespace
}  // namespace dubdesk
