// The band-split separator's transforms and masks in single precision, with the model
// replaced by a mask provider and checked against a NumPy reference; then through real
// sessions of tiny models.
#include "separate/bandit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/process/scratch_folder.hpp"
#include "separate/load_separator.hpp"
#include "separation_fixtures.hpp"

namespace dubdesk::separation_test {
namespace {

namespace fs = std::filesystem;

// Masks of R + iI for every stem, or the mean spectrum itself for every stem (echo); keeps
// the spectrum it was given.
class FixedMasks : public MaskModel {
 public:
  // `stems` is variable so that a test can return masks of the wrong count. With `echo` set, `re`
  // and `im` have no effect.
  FixedMasks(float re, float im, std::size_t stems = 3, bool echo = false)
      : re_(re), im_(im), stems_(stems), echo_(echo) {}
  // The result is laid out stem by stem, each with a full real plane and then a full imaginary
  // plane of kBanditBins * frames values. Echo can copy `spec` as it is only because the spectrum
  // comes in that same two-plane layout.
  Result<std::vector<float>> masks(std::span<const float> spec, std::size_t frames) override {
    seen.assign(spec.begin(), spec.end());
    const std::size_t plane = kBanditBins * frames;
    std::vector<float> out;
    for (std::size_t s = 0; s < stems_; ++s) {
      if (echo_) {
        out.insert(out.end(), spec.begin(), spec.end());
      } else {
        out.insert(out.end(), plane, re_);
        out.insert(out.end(), plane, im_);
      }
    }
    return out;
  }
  std::vector<float> seen;

 private:
  float re_, im_;
  std::size_t stems_;
  bool echo_;
};

// The separator takes ownership of the mask provider, and `frames` fixes its chunk length.
Bandit bandit(std::size_t frames, float re, float im, std::size_t stems = 3, bool echo = false) {
  return Bandit(std::make_unique<FixedMasks>(re, im, stems, echo), frames);
}

// The seed is fixed, so a failing comparison can be repeated with the same samples.
std::vector<float> noise(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-0.5f, 0.5f);
  std::vector<float> out(count);
  for (float& v : out) v = value(random);
  return out;
}

// The reference stems of the chunk (voice then music, planar) from the NumPy script.
std::vector<float> reference(const fs::path& folder, const std::vector<float>& chunk,
                             std::size_t frames, const std::string& kind, float re = 1, float im = 0) {
  write_floats(folder / "chunk.f32", chunk);
  // std::to_string writes six decimals, so mask values passed here must not need more; 0.3 and
  // -0.7 do not.
  run_models_script("reference " + quoted((folder / "chunk.f32").string()) + " " +
                    quoted((folder / "stems.f32").string()) + " --frames " + std::to_string(frames) +
                    " --kind " + kind + " --re " + std::to_string(re) + " --im " + std::to_string(im));
  return read_floats(folder / "stems.f32");
}

// Puts the stems in the order of the reference file, so the two can be compared index by index.
std::vector<float> joined(const SeparatedChunk& stems) {
  std::vector<float> out = stems.voice;
  out.insert(out.end(), stems.music.begin(), stems.music.end());
  return out;
}

TEST(Bandit, GeometryFollowsTheFrameCount) {
  struct Case {
    std::size_t frames, chunk, overlap;
  };
  // The chunk is 512 * (frames - 1) samples and the overlap an eighth of it: 750 * 512 = 384000
  // and 48000, or for 2 frames 512 and 64.
  for (const Case& c : {Case{751, 384000, 48000}, Case{2, 512, 64}, Case{17, 8192, 1024}}) {
    const Bandit separator = bandit(c.frames, 1, 0);
    EXPECT_EQ(separator.sample_rate(), 48000u);
    EXPECT_EQ(separator.chunk_len(), c.chunk) << c.frames;
    EXPECT_EQ(separator.overlap(), c.overlap) << c.frames;
  }
}

TEST(Bandit, RealMasksScaleTheChunkToItsVeryEdges) {
  // 1 + 0i reproduces the chunk, 0.5 + 0i halves it, first and last samples included.
  for (std::size_t frames : {2u, 5u, 40u}) {
    Bandit separator = bandit(frames, 1, 0);
    // Twice the chunk length, because the chunk is planar: all of the first channel, then all of
    // the second.
    const auto chunk = noise(2 * separator.chunk_len(), 7);
    const auto stems = separator.run(chunk);
    ASSERT_TRUE(stems) << error_text(stems.error());
    EXPECT_LT(max_difference(stems->voice, chunk), 2e-6f) << frames;
    EXPECT_NEAR(stems->voice.front(), chunk.front(), 2e-6f);
    // The last value is the end of the second channel, while the front is the start of the first.
    EXPECT_NEAR(stems->voice.back(), chunk.back(), 2e-6f);

    // The halved result is checked on the music stem, so between them the two runs cover both
    // outputs.
    Bandit halving = bandit(frames, 0.5f, 0);
    const auto halves = halving.run(chunk);
    ASSERT_TRUE(halves);
    std::vector<float> half(chunk.size());
    for (std::size_t i = 0; i < chunk.size(); ++i) half[i] = chunk[i] * 0.5f;
    EXPECT_LT(max_difference(halves->music, half), 2e-6f) << frames;
  }
}

TEST(Bandit, SilenceStaysSilentAndIdenticalChannelsStayIdentical) {
  // The mask is neither 0 nor 1, but zero times any finite mask is zero, so the output can be
  // compared exactly. A trace of noise from the transforms would fail here.
  Bandit silent = bandit(9, 3.5f, -2.0f);
  const auto quiet = silent.run(std::vector<float>(2 * silent.chunk_len(), 0.0f));
  ASSERT_TRUE(quiet);
  for (float v : joined(*quiet)) ASSERT_EQ(v, 0.0f);

  Bandit echo = bandit(9, 0, 0, 3, true);
  const std::size_t g = echo.chunk_len();
  auto chunk = noise(g, 3);
  chunk.insert(chunk.end(), chunk.begin(), chunk.end());
  const auto same = echo.run(chunk);
  ASSERT_TRUE(same);
  for (const auto* stem : {&same->voice, &same->music}) {
    // Exact equality is required, with no tolerance: both channels hold the same samples and share
    // one mask, so any difference means they were treated differently.
    for (std::size_t i = 0; i < g; ++i) ASSERT_EQ((*stem)[i], (*stem)[g + i]) << i;
  }
}

TEST(Bandit, MatchesTheReferenceTransformsIncludingRepeatedReflection) {
  // F = 2: a chunk of 512 samples, shorter than the 1024 of padding, so the padding
  // reflects twice. The echo masks (the mean spectrum itself) show the spectrum's layout:
  // a plane or bin order mixed up multiplies the wrong values.
  test::ScratchFolder folder;
  struct Case {
    std::size_t frames;
    std::string kind;
    float re, im;
  };
  // The mask 0.3 - 0.7i makes both products of the complex multiplication matter, and 0 + 1i shows
  // a wrong sign of the imaginary part. 12 frames give 5632 samples, longer than the padding, so
  // there a single reflection is enough.
  for (const Case& c : {Case{2, "echo", 0, 0}, Case{2, "constant", 0.3f, -0.7f},
                        Case{12, "echo", 0, 0}, Case{12, "constant", 0, 1}}) {
    Bandit separator = bandit(c.frames, c.re, c.im, 3, c.kind == "echo");
    const auto chunk = noise(2 * separator.chunk_len(), 11);
    const auto stems = separator.run(chunk);
    ASSERT_TRUE(stems);
    EXPECT_LT(max_difference(joined(*stems), reference(folder.path(), chunk, c.frames, c.kind, c.re, c.im)),
              1e-4f)
        << c.frames << " " << c.kind;
  }
}

TEST(Bandit, ImaginaryUnitMaskAdvancesABinCentredSineByAQuarterTurn) {
  // Multiplying by i turns the phase by 90 degrees, and a sine advanced by a quarter turn is a
  // cosine.
  Bandit separator = bandit(24, 0, 1);
  const std::size_t g = separator.chunk_len();
  std::vector<float> chunk(2 * g);
  // A bin-centred sine has a whole number of periods in the 2048-sample window, here 32 of 64
  // samples each.
  const double step = 2 * M_PI * 32 / 2048;  // bin 32
  for (std::size_t n = 0; n < g; ++n) chunk[n] = chunk[g + n] = static_cast<float>(0.5 * std::sin(step * n));
  const auto stems = separator.run(chunk);
  ASSERT_TRUE(stems);
  // Away from the ends, where the reflected padding is no longer the same sine.
  for (std::size_t n = 2048; n < g - 2048; ++n) {
    ASSERT_NEAR(stems->voice[n], 0.5 * std::cos(step * n), 1e-4) << n;
  }
}

TEST(Bandit, WindowSquareSumStaysWithinItsBoundsInsideTheOutput) {
  // Its own frame count of 2 does not matter here, because square_sum takes the count as an
  // argument.
  Bandit separator = bandit(2, 1, 0);
  for (std::size_t frames = 2; frames <= 40; ++frames) {
    const auto sum = separator.transform().square_sum(frames);
    // The output without its padding; the sum also covers 1024 samples on each side, hence g +
    // 2048.
    const std::size_t g = 512 * frames - 512;
    ASSERT_EQ(sum.size(), g + 2048);
    // These bounds are those of a 2048-sample Hann window at a hop of 512. At n = 1024 frame 0 is
    // at its peak and adds 1, frame 1 adds 0.5 squared, together 1.25. Where four frames overlap
    // the sum is 1.5. Staying this far from zero is what lets the output be divided by it.
    for (std::size_t n = 1024; n < 1024 + g; ++n) {
      ASSERT_GE(sum[n], 1.25f - 1e-5f) << frames << " " << n;
      ASSERT_LE(sum[n], 1.5f + 1e-5f) << frames << " " << n;
    }
    EXPECT_NEAR(sum[1024], 1.25f, 1e-5f);
  }
}

TEST(Bandit, MasksOfAnotherCountFailTheChunk) {
  // Four stems instead of three: 4 * 2 planes * 1025 bins * 751 frames = 6158200, the number in
  // the message. The failure comes back as an error result, so the caller can report it.
  Bandit separator = bandit(751, 1, 0, 4);
  const auto stems = separator.run(std::vector<float>(2 * separator.chunk_len(), 0.25f));
  ASSERT_FALSE(stems);
  EXPECT_EQ(error_text(stems.error()),
            R"(separate.failed {"detail":"6158200 mask values for 751 frames"})");
}

// Through the runtime: the band-split model's entry and a tiny model written for it.
class BanditSession : public ::testing::Test {
 protected:
  // The script writes a model to the path under which load_separator then looks for kBanditModel,
  // so the name has to be the same in both places. The result is returned unopened, and each test
  // checks it before use.
  Result<std::unique_ptr<Separator>> load(const std::string& arguments) {
    run_models_script("mask " + quoted((folder_.path() / std::string(kBanditModel)).string()) + " " +
                      arguments);
    return load_separator(folder_.path(), ModelFile{std::string(kBanditModel), "", "", 0});
  }
  // As a member of the fixture the folder is new for each test and outlives the separator, which
  // is a local of the test body.
  test::ScratchFolder folder_;
};

TEST_F(BanditSession, EchoModelSeesTheMeanSpectrum) {
  // Stands before the load, since without the runtime the model could not be opened and the test
  // would fail instead of being skipped.
  SKIP_WITHOUT_ONNX_RUNTIME();
  auto separator = load("--frames 8 --kind echo");
  ASSERT_TRUE(separator) << error_text(separator.error());
  const auto chunk = noise(2 * (*separator)->chunk_len(), 5);
  const auto stems = (*separator)->run(chunk);
  ASSERT_TRUE(stems) << error_text(stems.error());
  // Ties the runtime path to the same reference as the mask provider above, so a spectrum handed
  // to the model in another layout would show up here.
  EXPECT_LT(max_difference(joined(*stems), reference(folder_.path(), chunk, 8, "echo")), 1e-4f);
}

TEST_F(BanditSession, MasksAreReadByTheirCountNotTheirShape) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  struct Case {
    std::string arguments;
    std::string error;  // empty: the masks are used
  };
  // The first case changes only the shape of the masks and must work like any other model. The
  // second has 4 * 2 * 1025 * 6 = 49200 values, where three stems would have 36900.
  const std::vector<Case> cases = {
      {"--frames 6 --kind constant --re 0.5 --shape3", ""},
      {"--frames 6 --kind constant --stems 4", R"(separate.failed {"detail":"49200 mask values for 6 frames"})"},
  };
  for (const Case& c : cases) {
    auto separator = load(c.arguments);
    // Loading must succeed even for the model with four stems; its wrong count only shows once a
    // chunk is run.
    ASSERT_TRUE(separator) << error_text(separator.error());
    const auto chunk = noise(2 * (*separator)->chunk_len(), 9);
    const auto stems = (*separator)->run(chunk);
    if (!c.error.empty()) {
      ASSERT_FALSE(stems) << c.arguments;
      EXPECT_EQ(error_text(stems.error()), c.error);
      continue;
    }
    ASSERT_TRUE(stems) << error_text(stems.error());
    std::vector<float> half(chunk.size());
    for (std::size_t i = 0; i < chunk.size(); ++i) half[i] = chunk[i] * 0.5f;
    EXPECT_LT(max_difference(stems->voice, half), 2e-6f);
  }
}

}  // namespace
}  // namespace dubdesk::separation_test
