// Opening the separation models through the runtime: the chunk geometry each declares,
// and the models refused at load.
#include "separate/load_separator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/process/scratch_folder.hpp"
#include "separation_fixtures.hpp"

namespace dubdesk::separation_test {
namespace {

namespace fs = std::filesystem;

class LoadSeparator : public ::testing::Test {
 protected:
  // Writes the model under the entry's name and loads it.
  // `arguments`: the script's kind of model, then its options.
  Result<std::unique_ptr<Separator>> load(std::string_view name, const std::string& arguments) {
    // A kind without options holds no space, so find gives npos; min turns that into the length
    // and both substr calls stay in range. "noinput" splits into itself and nothing, "waveform
    // --segment 512" splits at 8.
    const std::size_t space = std::min(arguments.find(' '), arguments.size());
    run_models_script(arguments.substr(0, space) + " " + quoted((folder_.path() / name).string()) +
                      arguments.substr(space));
    // The size of 0 does not match the file just written, yet a sound model is expected to load:
    // comparing sizes belongs to the step that chooses a model, not to the load.
    return load_separator(folder_.path(), ModelFile{std::string(name), "", "", 0});
  }
  test::ScratchFolder folder_;
};

TEST_F(LoadSeparator, DeclaredOrDynamicSizesGiveTheChunks) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  struct Case {
    std::string_view name;
    std::string arguments;
    std::uint32_t rate;
    std::size_t chunk, overlap;
  };
  // A waveform model's chunk is its declared length, and the overlap is a quarter of it: 441000 /
  // 4 = 110250. A mask model's chunk is (frames - 1) * 512 and its overlap an eighth: 5626 frames
  // give 5625 * 512 = 2880000, overlapping by 360000. A dynamic dimension gives a fixed length
  // instead, 343980 or 384000.
  const std::vector<Case> cases = {
      {kHtdemucsModel, "waveform --segment 441000", 44100, 441000, 110250},
      {kHtdemucsModel, "waveform --segment dynamic", 44100, 343980, 85995},
      {kHtdemucsModel, "waveform --segment 512", 44100, 512, 128},
      {kBanditModel, "mask --frames dynamic --kind echo", 48000, 384000, 48000},
      {kBanditModel, "mask --frames 2 --kind echo", 48000, 512, 64},
      {kBanditModel, "mask --frames 5626 --kind echo", 48000, 2880000, 360000},
  };
  for (const Case& c : cases) {
    auto separator = load(c.name, c.arguments);
    ASSERT_TRUE(separator) << c.arguments << ": " << error_text(separator.error());
    EXPECT_EQ((*separator)->sample_rate(), c.rate) << c.arguments;
    EXPECT_EQ((*separator)->chunk_len(), c.chunk) << c.arguments;
    EXPECT_EQ((*separator)->overlap(), c.overlap) << c.arguments;
  }
}

TEST_F(LoadSeparator, RefusesModelsItCannotRun) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  struct Case {
    std::string_view name;
    std::string arguments;
    std::string detail;
  };
  // The sizes sit just past the bounds: 1 frame gives 0 * 512 = 0, and 5627 give 5626 * 512 =
  // 2880512. The upper bounds equal 60 s at each model's rate, 60 * 44100 = 2646000 and 60 * 48000
  // = 2880000.
  const std::vector<Case> cases = {
      {kBanditModel, "mask --frames 1 --kind echo",
       "input dimension 3 of 1 gives chunks of 0 frames, outside 512 to 2880000"},
      {kBanditModel, "mask --frames 5627 --kind echo",
       "input dimension 3 of 5627 gives chunks of 2880512 frames, outside 512 to 2880000"},
      {kHtdemucsModel, "waveform --segment 511",
       "input dimension 2 of 511 gives chunks of 511 frames, outside 512 to 2646000"},
      {kHtdemucsModel, "waveform --segment 2646001",
       "input dimension 2 of 2646001 gives chunks of 2646001 frames, outside 512 to 2646000"},
      {kHtdemucsModel, "waveform --segment dynamic --output other", "no output sources"},
      {kBanditModel, "mask --frames dynamic --kind echo --output other", "no output masks"},
      {kHtdemucsModel, "noinput", "no tensor input"},
  };
  for (const Case& c : cases) {
    auto separator = load(c.name, c.arguments);
    ASSERT_FALSE(separator) << c.arguments;
    // The params are compared as a whole, so a member too many fails the test as surely as a wrong
    // text.
    const Json expected = {{"file", (folder_.path() / c.name).string()}, {"detail", c.detail}};
    EXPECT_EQ(error_code(separator.error().code), "auto.modelLoad") << c.arguments;
    EXPECT_EQ(separator.error().params, expected) << c.arguments;
  }
}

TEST_F(LoadSeparator, AFileThatIsNoModelGivesTheRuntimesText) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // the load reads them.
  std::ofstream(folder_.path() / "htdemucs.onnx") << "\x13\x37 these bytes are no model";
  for (std::string_view name : {kHtdemucsModel, kBanditModel}) {
    // The band-split file is absent: the runtime tells that too.
    auto separator = load_separator(folder_.path(), ModelFile{std::string(name), "", "", 0});
    ASSERT_FALSE(separator);
    const AppError& error = separator.error();
    EXPECT_EQ(error_code(error.code), "auto.modelLoad");
    ASSERT_EQ(error.params.size(), 2u);
    // Sorted by key, "detail" would come first; this check holds the members to the order in which
    // they are added.
    EXPECT_EQ(error.params.begin().key(), "file");
    EXPECT_EQ(error.params["file"], (folder_.path() / name).string());
    const std::string detail = error.params["detail"];
    EXPECT_FALSE(detail.empty());
    // The runtime's wording is not pinned, but it must differ from the refusal of a model that
    // opens and has no tensor input.
    EXPECT_EQ(detail.find("no tensor input"), std::string::npos);
  }
}

TEST(LoadSeparatorWithoutRuntime, TellsTheRuntimeIsMissing) {
  if (onnx_runtime_built()) GTEST_SKIP() << "this build has ONNX Runtime";
  test::ScratchFolder folder;
  // No model file is written here: the missing runtime has to be told even when the file is absent
  // too.
  auto separator = load_separator(folder.path(), ModelFile{std::string(kBanditModel), "", "", 0});
  ASSERT_FALSE(separator);
  EXPECT_EQ(error_text(separator.error()),
            "auto.modelLoad " + Json({{"file", (folder.path() / kBanditModel).string()},
                                      {"detail", "ONNX Runtime is not in this build"}})
                                    .dump());
}

}  // namespace
}  // namespace dubdesk::separation_test
