// The diarization worker as its parent sees it: the real dubdesk executable started with
// "--diarize", samples written into its standard input, the answer read from its standard
// output. A stand-in library beside a copy of the executable answers by a fixed rule (see
// tests/fixtures/diarization_stand_in.cpp): model paths "clusters=<n>" and "threads=<n>"
// name the settings it expects, and every sample triple (start, end, speaker) becomes one
// segment.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "infer/inference_threads.hpp"
#include "support/worker_run.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

Bytes f32_bytes(const std::vector<float>& samples) {
  Bytes bytes(samples.size() * sizeof(float), '\0');
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

using dubdesk::testing::bin_dir;
using dubdesk::testing::WorkerRun;
using Input = dubdesk::testing::WorkerInput;

// The worker in its diarization mode; a worker that could not start fails the test.
WorkerRun run_diarize(const fs::path& exe, const std::vector<std::string>& args, const Input& input) {
  std::vector<std::string> mode_args = {"--diarize"};
  mode_args.insert(mode_args.end(), args.begin(), args.end());
  WorkerRun run = dubdesk::testing::run_worker(exe, mode_args, input);
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  return run;
}

// Every answer ends the process with status 0 and leaves standard error empty.
void expect_answer(const WorkerRun& run, const std::string& expected, const std::string& what) {
  EXPECT_FALSE(run.timed_out) << what;
  EXPECT_EQ(run.out, expected) << what;
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_EQ(run.err, "") << what;
}

std::string threads_path() { return "threads=" + std::to_string(dubdesk::inference_threads()); }

class DiarizeWorker : public testing::Test {
 protected:
  // One copy of dubdesk with the stand-in beside it, one without any library.
  static void SetUpTestSuite() {
    ASSERT_FALSE(bin_dir().empty()) << "DUBDESK_BIN_DIR is not set";
    char pattern[] = "/tmp/dubdesk-diarize-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "with-library");
    fs::create_directory(root_ / "without-library");
    for (const char* dir : {"with-library", "without-library"}) {
      fs::copy_file(bin_dir() / "dubdesk", root_ / dir / "dubdesk");
    }
    fs::copy_file(bin_dir() / "dubdesk-invoke", root_ / "with-library" / "dubdesk-invoke");
    fs::copy_file(bin_dir() / "libdiarization_stand_in.so", root_ / "with-library" / "libsherpa-onnx-c-api.so");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static WorkerRun diarize(const std::vector<std::string>& args, const Input& input) {
    return run_diarize(root_ / "with-library" / "dubdesk", args, input);
  }
  static WorkerRun diarize_samples(const std::string& segmentation, const std::vector<float>& samples) {
    return diarize({segmentation, threads_path(), "0"}, Input{{f32_bytes(samples)}});
  }

  static inline fs::path root_;
};

TEST_F(DiarizeWorker, ArgumentsAndNumberOfVoices) {
  struct Case {
    std::vector<std::string> args;  // after "--diarize"; "T" stands for the threads path
    std::string expected;
  };
  const std::string unknown_args = "err unknown arguments\n";
  const std::string unknown_voices = "err unknown number of voices\n";
  const std::vector<Case> cases = {
      {{}, unknown_args},
      {{"clusters=-1", "T"}, unknown_args},
      {{"clusters=-1", "T", "0", "0"}, unknown_args},
      {{"clusters=-1", "T", "0"}, "ok\n"},
      {{"clusters=-1", "T", "-1"}, "ok\n"},
      {{"clusters=-1", "T", "-7"}, "ok\n"},
      {{"clusters=-1", "T", "-0"}, "ok\n"},
      {{"clusters=-1", "T", "-2147483648"}, "ok\n"},
      {{"clusters=1", "T", "1"}, "ok\n"},
      {{"clusters=3", "T", "+3"}, "ok\n"},
      {{"clusters=3", "T", "003"}, "ok\n"},
      {{"clusters=2147483647", "T", "2147483647"}, "ok\n"},
      {{"clusters=-1", "T", "3.0"}, unknown_voices},
      {{"clusters=-1", "T", ""}, unknown_voices},
      {{"clusters=-1", "T", "+"}, unknown_voices},
      {{"clusters=-1", "T", "-"}, unknown_voices},
      {{"clusters=-1", "T", "+-3"}, unknown_voices},
      {{"clusters=-1", "T", " 3"}, unknown_voices},
      {{"clusters=-1", "T", "3 "}, unknown_voices},
      {{"clusters=-1", "T", "0x3"}, unknown_voices},
      {{"clusters=-1", "T", "2147483648"}, unknown_voices},
      {{"clusters=-1", "T", "-2147483649"}, unknown_voices},
      {{"clusters=-1", "T", "99999999999999999999"}, unknown_voices},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::string shown;
    for (std::string& a : args) {
      if (a == "T") a = threads_path();
      shown += "[" + a + "]";
    }
    // A refused command line is answered without reading standard input, which stays open.
    const bool refused = c.expected != "ok\n";
    const WorkerRun run = diarize(args, Input{{}, !refused});
    expect_answer(run, c.expected, shown);
  }
}

TEST_F(DiarizeWorker, SegmentsAreWrittenFilteredAndInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::string segmentation;
    std::vector<float> samples;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"exact values", "clusters=-1", {1.5f, 2.25f, 0}, "ok\n1.5 2.25 0\n"},
      {"whole values", "clusters=-1", {2, 3, 1}, "ok\n2 3 1\n"},
      {"widened, not rounded", "clusters=-1", {0.3f, 0.5f, 2}, "ok\n0.30000001192092896 0.5 2\n"},
      {"never an exponent", "clusters=-1", {1e-5f, 1e7f, 3},
       "ok\n0.000009999999747378752 10000000 3\n"},
      {"sorted by start, unknown speakers and empty or reversed spans dropped",
       "clusters=-1",
       {4, 5, 1, 1, 2, 0, 2, 3, -1, 3, 3, 0, 6, 5.5f, 0, nan, 1, 0, 0, 0.5f, 2},
       "ok\n0 0.5 2\n1 2 0\n4 5 1\n"},
      {"no samples", "clusters=-1", {}, "ok\n"},
      {"no sorted array", "clusters=-1;sorted=null", {1, 2, 0}, "ok\n"},
      {"no result", "clusters=-1;process=null", {1, 2, 0}, "err diarization failed\n"},
      {"models refused", "missing-model.onnx", {1, 2, 0}, "err the diarization models did not load\n"},
  };
  for (const Case& c : cases) {
    expect_answer(diarize_samples(c.segmentation, c.samples), c.expected, c.name);
  }
}

// Jobs run by the headless command tool start the tool itself as their worker: it takes the
// worker mode as the program does and answers the same.
TEST_F(DiarizeWorker, TheCommandToolIsTheSameWorker) {
  const fs::path tool = root_ / "with-library" / "dubdesk-invoke";
  expect_answer(run_diarize(tool, {"clusters=-1", threads_path(), "0"}, Input{{f32_bytes({1.5f, 2.25f, 0})}}),
                "ok\n1.5 2.25 0\n", "one turn");
  expect_answer(run_diarize(tool, {}, Input{{}, false}), "err unknown arguments\n", "no arguments");
}

// Many segments, more than one read's worth of bytes, delivered in pieces whose edges cut
// samples apart: the answer is the same as for the bytes delivered at once.
TEST_F(DiarizeWorker, SamplesSplitAcrossPiecesArriveIntact) {
  std::vector<float> samples;
  std::string expected = "ok\n";
  for (int i = 0; i < 7000; ++i) {
    samples.insert(samples.end(), {float(i), float(i) + 0.5f, float(i % 5)});
    expected += std::to_string(i) + " " + std::to_string(i) + ".5 " + std::to_string(i % 5) + "\n";
  }
  const Bytes bytes = f32_bytes(samples);
  ASSERT_GT(bytes.size(), 64000u);
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;  // the last piece takes the rest
  };
  const std::vector<Case> cases = {
      {"at once", {}},
      {"1, 7, 4000 bytes, then the rest", {1, 7, 4000}},
      {"odd pieces across the read size", {3, 2, 63999, 1, 5, 3}},
  };
  for (const Case& c : cases) {
    Input input;
    std::size_t at = 0;
    for (std::size_t size : c.sizes) {
      input.pieces.push_back(bytes.substr(at, size));
      at += size;
    }
    input.pieces.push_back(bytes.substr(at));
    expect_answer(diarize({"clusters=-1", threads_path(), "0"}, input), expected, c.name);
  }
}

TEST_F(DiarizeWorker, InputThatEndsInsideASampleOrCannotBeRead) {
  const Bytes three = f32_bytes({1.5f, 2.25f, 0});  // 12 bytes, one segment
  struct Case {
    const char* name;
    Input input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"6 bytes", Input{{three.substr(0, 6)}}, "err failed to fill whole buffer\n"},
      {"1 byte", Input{{three.substr(0, 1)}}, "err failed to fill whole buffer\n"},
      {"a sample and 3 bytes", Input{{three.substr(0, 7)}}, "err failed to fill whole buffer\n"},
      {"6 bytes, a pause, 6 bytes", Input{{three.substr(0, 6), three.substr(6)}}, "ok\n1.5 2.25 0\n"},
      {"a folder as input", Input{{}, true, fs::path("/")},
       "err " + std::system_category().message(EISDIR) + "\n"},
  };
  for (const Case& c : cases) {
    expect_answer(diarize({"clusters=-1", threads_path(), "0"}, c.input), c.expected, c.name);
  }
}

TEST_F(DiarizeWorker, MissingLibraryIsAnsweredAsAnError) {
  const WorkerRun run = run_diarize(root_ / "without-library" / "dubdesk", {"clusters=-1", threads_path(), "0"},
                             Input{{f32_bytes({1, 2, 0})}});
  EXPECT_EQ(run.out.rfind("err the diarization library did not load: ", 0), 0u) << run.out;
  EXPECT_TRUE(run.out.ends_with("\n")) << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
