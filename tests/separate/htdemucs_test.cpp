// The waveform separator through the runtime: which source is the voice, how the music is
// summed, the planar layout, and an output of the wrong size.
#include "separate/htdemucs.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/process/scratch_folder.hpp"
#include "separate/load_separator.hpp"
#include "separation_fixtures.hpp"

namespace dubdesk::separation_test {
namespace {

// Each test writes a small model with a segment of 1024 samples through the script, loads it by
// its file name and runs one planar chunk.
class HtdemucsRun : public ::testing::Test {
 protected:
  std::unique_ptr<Separator> load(const std::string& arguments) {
    const auto file = folder_.path() / std::string(kHtdemucsModel);
    run_models_script("waveform " + quoted(file.string()) + " --segment 1024 " + arguments);
    auto separator = load_separator(folder_.path(), ModelFile{std::string(kHtdemucsModel), "", "", 0});
    EXPECT_TRUE(separator) << error_text(separator.error());
    // Null after a failed load, which the EXPECT above has only recorded: a fatal assertion cannot
    // be used in a function that returns a value. Callers must therefore check the pointer first.
    return separator ? std::move(*separator) : nullptr;
  }
  test::ScratchFolder folder_;
};

std::vector<float> planar_chunk() {
  std::mt19937 random(4);
  std::uniform_real_distribution<float> value(-1, 1);
  // Two channels of 1024 samples, matching the --segment value in load().
  std::vector<float> chunk(2048);
  for (float& v : chunk) v = value(random);
  return chunk;
}

TEST_F(HtdemucsRun, VoiceIsTheLastSourceAndMusicTheSumOfTheOthers) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  struct Case {
    bool swap;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    // One scale per source, in order. The voice must be the input times 0.75, the fourth, and the
    // music the sum of the first three. With --swap each source has its channels exchanged, which
    // reveals a channel mix-up that equal scaling would hide.
    auto separator = load("--scales 0.125 0.25 2 0.75" + std::string(c.swap ? " --swap" : ""));
    ASSERT_TRUE(separator);
    const auto chunk = planar_chunk();
    const auto stems = separator->run(chunk);
    ASSERT_TRUE(stems) << error_text(stems.error());
    ASSERT_EQ(stems->voice.size(), 2048u);
    ASSERT_EQ(stems->music.size(), 2048u);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      for (std::size_t t = 0; t < 1024; ++t) {
        // The source's channel `ch` holds the input's other channel when swapped.
        const float x = chunk[(c.swap ? 1 - ch : ch) * 1024 + t];
        const std::size_t j = ch * 1024 + t;
        ASSERT_EQ(stems->voice[j], x * 0.75f) << c.swap << " " << j;
        // The comparison is exact, so the order of the additions matters: floating-point sums may
        // round differently when regrouped, and x * 2.375f is not a replacement.
        ASSERT_EQ(stems->music[j], x * 0.125f + x * 0.25f + x * 2.0f) << c.swap << " " << j;
      }
    }
  }
}

TEST_F(HtdemucsRun, AnOutputOfAnotherSizeNamesItsCount) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  auto separator = load("--sources 3");
  ASSERT_TRUE(separator);
  const auto stems = separator->run(planar_chunk());
  ASSERT_FALSE(stems);
  // 3 sources * 2 channels * 1024 samples = 6144, where four sources would give 8192.
  EXPECT_EQ(error_text(stems.error()),
            R"(separate.failed {"detail":"6144 output samples for a segment of 1024"})");
}

}  // namespace
}  // namespace dubdesk::separation_test
