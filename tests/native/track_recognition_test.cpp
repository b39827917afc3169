// The film track measurement with the real recogniser over a models folder that holds the
// tiny pair under the catalogue's names: the detector's speech seconds and the crafted
// language; without the pair every track keeps null.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "auto/track_recognizers.hpp"
#include "core/job/job_kinds.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "import/commands.hpp"
#include "import/pick_video.hpp"
#include "infer/whisper_shim.hpp"
#include "library/studio.hpp"
#include "native/tiny_models.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::InvokeHarness;
using testing::reply_json;

// One pack naming the files with their lengths, so that they count as present.
Catalogue catalogue_of(const fs::path& folder, const std::vector<std::string>& names) {
  CataloguePack pack{"turbo", "MIT", {}};
  for (const std::string& name : names) {
    // file_size throws for a missing file, so every listed model has to be on disk before this is
    // called. The tests therefore make their detector before they call sample_tracks().
    pack.files.push_back(std::make_shared<const ModelFile>(ModelFile{
        name, "https://127.0.0.1/" + name, std::string(64, 'a'), fs::file_size(folder / name)}));
  }
  return Catalogue{{pack}};
}

// SetUp renders a film with two audio tracks and puts the recognition model in the models folder;
// each test then adds the detector it wants. sample_tracks() builds a new command table, harness
// and state on each call, registers the film as the picked video and returns the command's reply.
// The list of names it takes goes into the catalogue only, so a test can hide a model that is
// still on disk. The replies are judged track by track.
class TrackRecognition : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    // Without the tool there is no film to measure, so the test ends here.
    ASSERT_FALSE(tool_.empty());
    // 9 s: three excerpts of 3 s for each of the two tracks.
    film_ = scratch_ / "film.mkv";
    // The three inputs are mapped in order: the test picture, then tones of 300 Hz and 700 Hz as
    // separate audio streams. That is why the tests expect two tracks.
    ASSERT_TRUE(FfmpegRun(tool_, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=9",
                                  "-f", "lavfi", "-i", "sine=frequency=300:duration=9",
                                  "-f", "lavfi", "-i", "sine=frequency=700:duration=9",
                                  "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                                  "-c:a", "aac", film_.string()})
                    .run());
    fs::create_directories(models_);
    testing::make_recognizer(models_ / std::string(kTurboModelFile), "q8_0");
  }

  // The measurement's answer with the state's catalogue naming these files.
  Json sample_tracks(const std::vector<std::string>& listed) {
    CommandTable table;
    install_import(table);
    InvokeHarness harness(&table);
    harness.state().manage(testing::folder_studio(scratch_.path(), Result<fs::path>(tool_)));
    auto picked = std::make_shared<PickedVideo>();
    auto film = inspect_video(tool_, film_);
    EXPECT_TRUE(film);
    // The null returned here has no "ok" key, so the caller's first assertion fails and its track
    // checks are not reached.
    if (!film) return nullptr;
    *picked->pick.lock().value() = *film;
    harness.state().manage(picked);
    harness.state().manage(std::make_shared<JobKinds>());
    harness.state().manage(std::make_shared<Auto>(models_, scratch_ / "settings.json", models_,
                                                  catalogue_of(models_, listed),
                                                  &linked_whisper_shim()));
    return reply_json(harness.invoke("sample_tracks"));
  }

  // Declared ahead of models_, whose initialiser builds its path from this folder.
  testing::TempFolder scratch_;
  fs::path tool_;
  fs::path film_;
  fs::path models_ = scratch_ / "models";
  const std::vector<std::string> pair_ = {std::string(kTurboModelFile), std::string(kVadModelFile)};
};

TEST_F(TrackRecognition, ThePairGivesSpeechSecondsAndTheCraftedLanguage) {
  testing::make_detector(models_ / std::string(kVadModelFile), "everywhere");
  const Json reply = sample_tracks(pair_);
  ASSERT_TRUE(reply.contains("ok")) << reply;
  ASSERT_EQ(reply["ok"].size(), 2u);
  for (const Json& track : reply["ok"]) {
    ASSERT_TRUE(track["lufs"].is_number()) << track;
    // Checked before the value is read, since get<double>() throws on null.
    ASSERT_TRUE(track["speech"].is_number()) << track;
    // The detector finds speech in all 9 s (its padding may pass the end by a window).
    EXPECT_GE(track["speech"].get<double>(), 9.0) << track;
    EXPECT_LE(track["speech"].get<double>(), 9.05) << track;
    EXPECT_EQ(track["language"], "uk") << track;
    ASSERT_TRUE(track["confidence"].is_number()) << track;
    // The generator was given a probability of 0.9 for Ukrainian; the margin of 0.005 leaves room
    // for rounding in the model's own arithmetic.
    EXPECT_NEAR(track["confidence"].get<double>(), 0.9, 0.005) << track;
  }
}

TEST_F(TrackRecognition, SilenceFromTheDetectorGivesNoLanguage) {
  testing::make_detector(models_ / std::string(kVadModelFile), "nowhere");
  const Json reply = sample_tracks(pair_);
  ASSERT_TRUE(reply.contains("ok")) << reply;
  for (const Json& track : reply["ok"]) {
    // Zero is a measurement: the detector ran and found nothing. A null here would mean that
    // speech wasn't measured, as in the test without the pair.
    EXPECT_EQ(track["speech"], 0.0) << track;
    EXPECT_EQ(track["language"], nullptr) << track;
    EXPECT_EQ(track["confidence"], nullptr) << track;
  }
}

// Both files are on disk in both cases, so the nulls come from the catalogue's list alone. Half a
// pair counts as none: a detector without the recognition model doesn't give speech seconds
// either.
TEST_F(TrackRecognition, WithoutThePairEveryTrackKeepsNull) {
  testing::make_detector(models_ / std::string(kVadModelFile), "everywhere");
  struct Case {
    const char* name;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"no voice-activity model in the catalogue", {std::string(kTurboModelFile)}},
      {"no recognition model in the catalogue", {std::string(kVadModelFile)}},
  };
  for (const Case& c : cases) {
    const Json reply = sample_tracks(c.listed);
    ASSERT_TRUE(reply.contains("ok")) << c.name << reply;
    ASSERT_EQ(reply["ok"].size(), 2u) << c.name;
    for (const Json& track : reply["ok"]) {
      // Loudness needs neither model, so it has to be there even when the other three fields are
      // null.
      EXPECT_TRUE(track["lufs"].is_number()) << c.name << track;
      EXPECT_EQ(track["speech"], nullptr) << c.name << track;
      EXPECT_EQ(track["language"], nullptr) << c.name << track;
      EXPECT_EQ(track["confidence"], nullptr) << c.name << track;
    }
  }
}

}  // namespace
}  // namespace dubdesk
