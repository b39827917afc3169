// The diarization worker on the library the build ships, with the tiny graphs: the studio's
// own executable started with "--diarize", the film's samples on its standard input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "auto/diarize/diarize_answer.hpp"
#include "speaker_fixtures.hpp"
#include "support/temp_folder.hpp"
#include "support/worker_run.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Feeds synthetic sound to the worker process and checks the text it prints: a row per turn for
// alternating bands, the bare ok line for silence. Samples pass through f32_bytes to become raw
// bytes, diarize runs one process per call, and the turn test reads the output with
// parse_diarize_answer. The model files are made once for the suite in a shared folder, which
// diarize relies on.
std::string f32_bytes(const std::vector<float>& samples) {
  std::string bytes(samples.size() * sizeof(float), '\0');
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

class DiarizationWorker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder;
    testing::make_speaker_model(*folder_ / "segmentation.onnx", "segmentation");
    testing::make_speaker_model(*folder_ / "embedding.onnx", "embedding");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static testing::WorkerRun diarize(const std::vector<float>& samples, const std::string& voices) {
    const testing::WorkerRun run =
        testing::run_worker(testing::bin_dir() / "dubdesk",
                            {"--diarize", (*folder_ / "segmentation.onnx").string(),
                             (*folder_ / "embedding.onnx").string(), voices},
                            testing::WorkerInput{{f32_bytes(samples)}, true, std::nullopt});
    // These are EXPECT checks because the ASSERT forms return without a value and cannot be used
    // in a function that returns the run.
    EXPECT_EQ(run.failure, "");
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    return run;
  }

  static inline testing::TempFolder* folder_ = nullptr;
};

// One row per turn, each within a frame or two of its band, the speakers taking turns.
TEST_F(DiarizationWorker, AlternatingBandsAnswerOneRowPerTurn) {
  const std::vector<testing::Turn> turns = testing::alternating_turns();
  const std::vector<float> film = testing::band_film(turns, 8);
  for (const char* voices : {"0", "2"}) {
    SCOPED_TRACE(voices);
    const testing::WorkerRun run = diarize(film, voices);
    ASSERT_TRUE(run.out.starts_with("ok\n")) << run.out;
    const auto segments = parse_diarize_answer(run.out);
    ASSERT_TRUE(segments) << error_text(segments.error()) << "\n" << run.out;
    ASSERT_EQ(segments->size(), turns.size()) << run.out;
    for (std::size_t i = 0; i < turns.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR((*segments)[i].start, turns[i].start, 0.05);
      EXPECT_NEAR((*segments)[i].end, turns[i].end, 0.05);
      // Speaker numbers are not fixed in advance: a row is compared with the first row of its
      // band, row 1 for high and row 0 for low.
      const DiarizeSegment& first_of_band = (*segments)[turns[i].high ? 1 : 0];
      EXPECT_EQ((*segments)[i].speaker, first_of_band.speaker);
    }
    // Rows 0 and 1 are only compared with themselves above, so without this check an answer giving
    // one speaker throughout would pass.
    EXPECT_NE((*segments)[0].speaker, (*segments)[1].speaker);
  }
}

TEST_F(DiarizationWorker, SilenceAnswersOkAlone) {
  for (const char* voices : {"0", "2"}) {
    SCOPED_TRACE(voices);
    EXPECT_EQ(diarize(std::vector<float>(8 * 16000, 0.0f), voices).out, "ok\n");
  }
}

}  // namespace
}  // namespace dubdesk
