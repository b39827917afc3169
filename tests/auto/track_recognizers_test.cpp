// Which recognition model the track measurement loads from the models folder, over a
// scripted recogniser.
#include "auto/track_recognizers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_whisper.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Each case lays out its own models folder and asks track_recognizers for a loader. Turbo is taken
// before large, and without a detector of the catalogue's length beside the model there is no
// loader at all.
TEST(TrackRecognizers, TheFirstPresentModelWithTheDetectorBesideIt) {
  const std::string turbo(kTurboModelFile), large(kLargeModelFile), vad(kVadModelFile);
  struct Case {
    const char* name;
    std::vector<std::string> on_disk;  // each written with the catalogue's length
    std::string short_file;            // written one byte short, when not empty
    bool with_recognizer;
    std::string loaded;                // empty: no loader
  };
  const std::vector<Case> cases = {
      {"turbo before large", {turbo, large, vad}, "", true, turbo},
      {"large when turbo is missing", {large, vad}, "", true, large},
      {"large when turbo has another length", {large, vad}, turbo, true, large},
      {"no detector", {turbo, large}, "", true, ""},
      {"a detector of another length", {turbo}, vad, true, ""},
      {"no recognition model", {vad}, "", true, ""},
      {"a build without the recogniser", {turbo, vad}, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder scratch;
    const fs::path models = scratch / "models";
    CataloguePack pack{"turbo", "MIT", {}};
    // The catalogue gives the three files a length of 8, which "12345678" meets and "1234567"
    // misses by one, so a short file counts as not present.
    for (const std::string& name : {turbo, large, vad}) {
      pack.files.push_back(std::make_shared<const ModelFile>(
          ModelFile{name, "https://127.0.0.1/" + name, std::string(64, 'a'), 8}));
    }
    for (const std::string& name : c.on_disk) scratch.write(models / name, "12345678");
    if (!c.short_file.empty()) scratch.write(models / c.short_file, "1234567");
    testing::FakeWhisper fake;
    // A null shim stands for a build without the recogniser: that case has both files on disk and
    // still expects no loader.
    const Auto automation(models, scratch / "settings.json", models, Catalogue{{pack}},
                          c.with_recognizer ? &fake.shim() : nullptr);
    const auto loader = track_recognizers(automation)(models);
    ASSERT_EQ(loader.has_value(), !c.loaded.empty());
    // The cases that expect no loader end here, since the lines below call it.
    if (!loader) continue;
    auto recognizer = (*loader)();
    ASSERT_TRUE(recognizer) << error_text(recognizer.error());
    // A single path in the list means that large was not loaded as well in the case where turbo
    // was chosen over it.
    EXPECT_EQ(fake.loaded_paths, std::vector<std::string>{(models / c.loaded).string()});
    // Its speech spans come from the detector beside the model.
    ASSERT_TRUE((*recognizer)->speech_spans(std::vector<float>(16000)));
    EXPECT_EQ(fake.vad_path, (models / vad).string());
    // This resets the pointer inside the result, not the result itself: dropping the recogniser
    // must free the one context it loaded.
    recognizer->reset();
    EXPECT_EQ(fake.contexts_freed, 1);
  }
}

// Finding the files and loading them are separate steps. Both files have the catalogue's length of
// 1, so a loader is given, and the failure shows when it is called.
TEST(TrackRecognizers, AModelThatDoesNotLoadFailsTheLoader) {
  testing::TempFolder scratch;
  const fs::path models = scratch / "models";
  CataloguePack pack{"turbo", "MIT", {}};
  for (std::string_view name : {kTurboModelFile, kVadModelFile}) {
    pack.files.push_back(std::make_shared<const ModelFile>(
        ModelFile{std::string(name), "https://127.0.0.1/m", std::string(64, 'a'), 1}));
    scratch.write(models / name, "x");
  }
  testing::FakeWhisper fake;
  fake.loads = false;
  const Auto automation(models, scratch / "settings.json", models, Catalogue{{pack}}, &fake.shim());
  const auto loader = track_recognizers(automation)(models);
  ASSERT_TRUE(loader);
  auto recognizer = (*loader)();
  ASSERT_FALSE(recognizer);
  EXPECT_EQ(error_text(recognizer.error()), "auto.modelLoad");
}

}  // namespace
}  // namespace dubdesk
