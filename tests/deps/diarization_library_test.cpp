// The diarization library the build ships, loaded by the studio's worker: with model files
// that do not exist it answers an error line. The library itself may explain on standard
// error; the parent discards that stream.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/worker_run.hpp"

namespace {

namespace fs = std::filesystem;
using dubdesk::testing::bin_dir;
using dubdesk::testing::run_worker;

TEST(DiarizationLibrary, MissingModelsAreAnsweredAsAnError) {
  ASSERT_FALSE(bin_dir().empty()) << "DUBDESK_BIN_DIR is not set";
  const fs::path missing = "/nonexistent-dubdesk-models";
  const std::string silence(16000 * sizeof(float), '\0');
  const auto run = run_worker(bin_dir() / "dubdesk",
                              {"--diarize", (missing / "segmentation.onnx").string(),
                               (missing / "embedding.onnx").string(), "2"},
                              {{silence}});
  ASSERT_EQ(run.failure, "");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out, "err the diarization models did not load\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
