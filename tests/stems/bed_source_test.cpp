// The bed source on real media: the original film with its bed track, else the picture,
// nothing without sound, and a key that names the file, its stream and its stamp.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_stamp.hpp"
#include "core/process/scratch_folder.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "stems/bed_source.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Pictures with and without sound, made once.
class BedSource : public ::testing::Test {
 protected:
  // Making media runs ffmpeg, so both pictures are made once for the suite and the tests work on
  // copies. The last argument decides whether the picture has sound.
  static void SetUpTestSuite() {
    media_ = std::make_unique<test::ScratchFolder>();
    tool_ = test::real_ffmpeg();
    testing::make_picture(tool_, *media_ / "sound.mp4", true);
    testing::make_picture(tool_, *media_ / "mute.mp4", false);
  }
  static void TearDownTestSuite() { media_.reset(); }

  // The copy does not overwrite: copy_file throws when the target exists, so each case needs a
  // project folder of its own. Copying also lets a test resize its file without touching the
  // shared one.
  static void place(const char* media, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(*media_ / media, to);
  }
  // The tool comes as a Result so that a test can pass the error for a missing ffmpeg in place of
  // a path. Settings and library lie in this test's own folder.
  std::shared_ptr<Studio> studio(Result<fs::path> tool) const {
    return std::make_shared<Studio>(dir_ / "settings.json", dir_.path(), std::move(tool), dir_ / "library");
  }

  static std::unique_ptr<test::ScratchFolder> media_;
  static fs::path tool_;
  test::ScratchFolder dir_;
};

std::unique_ptr<test::ScratchFolder> BedSource::media_;
fs::path BedSource::tool_;

TEST_F(BedSource, ChoosesTheOriginalOrThePictureWithSound) {
  struct SourceCase {
    const char* name;
    const char* film;
    std::function<void(const fs::path& project)> setup;
    const char* file;  // "" for no bed source
    std::uint32_t stream;
  };
  // Builds a setup step; a null name leaves that file out. The inner lambda must capture by value,
  // since it runs after the outer one's parameters are gone.
  const auto original = [](const char* picture, const char* film) {
    return [=](const fs::path& project) {
      if (picture != nullptr) place(picture, project / "picture.mp4");
      if (film != nullptr) place(film, project / "source/film.mov");
    };
  };
  // Only a whole, non-negative number selects a stream: 1.5, -1 and "2" all give stream 0 of the
  // original. When the original is gone, its track number goes with it, so the picture is used
  // with stream 0 and not 2. An original that exists but is mute ends the search, even beside a
  // picture with sound.
  const std::vector<SourceCase> cases = {
      {"no film.json: the picture", "null", original("sound.mp4", nullptr), "picture.mp4", 0},
      {"the original with its bed track", R"({"source":"source/film.mov","bedTrack":2})",
       original("sound.mp4", "sound.mp4"), "source/film.mov", 2},
      {"a bed track without the original", R"({"source":"source/gone.mov","bedTrack":2})",
       [](const fs::path& project) {
         place("sound.mp4", project / "picture.mp4");
         fs::create_directories(project / "source");
       },
       "picture.mp4", 0},
      {"a fractional bed track", R"({"source":"source/film.mov","bedTrack":1.5})",
       original(nullptr, "sound.mp4"), "source/film.mov", 0},
      {"a negative bed track", R"({"source":"source/film.mov","bedTrack":-1})",
       original(nullptr, "sound.mp4"), "source/film.mov", 0},
      {"a bed track as text", R"({"source":"source/film.mov","bedTrack":"2"})",
       original(nullptr, "sound.mp4"), "source/film.mov", 0},
      {"a picture without sound", "{}", original("mute.mp4", nullptr), "", 0},
      {"an original without sound has no fall-back", R"({"source":"source/film.mov"})",
       original("sound.mp4", "mute.mp4"), "", 0},
      {"no media at all", "{}", nullptr, "", 0},
  };
  for (const SourceCase& c : cases) {
    const fs::path project = dir_ / "library" / c.name;
    fs::create_directories(project);
    // A null setup becomes an empty std::function, which would throw if called.
    if (c.setup) c.setup(project);
    const auto source = bed_source(*studio(tool_), project, parse(c.film));
    // Two layers are checked in turn: the outer result fails on an error, while an empty inner
    // value is the valid answer that there is no bed source.
    ASSERT_TRUE(source) << c.name << ": " << error_text(source.error());
    if (std::string(c.file).empty()) {
      EXPECT_FALSE(*source) << c.name;
      continue;
    }
    ASSERT_TRUE(*source) << c.name;
    const fs::path file = project / c.file;
    EXPECT_EQ((*source)->path, file) << c.name;
    EXPECT_EQ((*source)->stream, c.stream) << c.name;
    // The key holds the bare file name and not the path, as in "film.mov:2:" followed by the
    // stamp.
    EXPECT_EQ((*source)->key, file.filename().string() + ":" + std::to_string(c.stream) + ":" +
                                  file_stamp(file))
        << c.name;
  }
}

TEST_F(BedSource, KeepsItsKeyWhenTheLibraryMovesAndNotWhenTheFileChanges) {
  const fs::path project = dir_ / "library/p";
  place("sound.mp4", project / "picture.mp4");
  const auto before = bed_source(*studio(tool_), project, Json(nullptr));
  ASSERT_TRUE(before && *before);

  const fs::path moved = dir_ / "elsewhere/library/p";
  // A rename does not create folders, so the new parent must exist first. It keeps the file's size
  // and modification time, and the key must come out the same.
  fs::create_directories(moved.parent_path());
  fs::rename(project, moved);
  const auto after = bed_source(*studio(tool_), moved, Json(nullptr));
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->path, moved / "picture.mp4");
  EXPECT_EQ((*after)->key, (*before)->key);

  // One byte more is enough to make it another file for the key.
  fs::resize_file(moved / "picture.mp4", fs::file_size(moved / "picture.mp4") + 1);
  const auto grown = bed_source(*studio(tool_), moved, Json(nullptr));
  ASSERT_TRUE(grown && *grown);
  EXPECT_NE((*grown)->key, (*before)->key);
}

TEST_F(BedSource, NeedsTheToolOnlyForAFileThatExists) {
  const Result<fs::path> missing = Unexpected(error_new(ErrorCode::FfmpegMissing));
  const fs::path project = dir_ / "library/p";
  fs::create_directories(project);
  // With no picture in the project the answer is an empty success, although the tool is missing;
  // the same call after the copy below has a file to look into and reports the tool's error.
  const auto none = bed_source(*studio(missing), project, Json(nullptr));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  place("sound.mp4", project / "picture.mp4");
  const auto refused = bed_source(*studio(missing), project, Json(nullptr));
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_code(refused.error().code), "ffmpeg.missing");
}

}  // namespace
}  // namespace dubdesk
