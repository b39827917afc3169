// The film documents: film.json's fixed layout, the film's link name and original.json.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "import/film_document.hpp"
#include "library/library_fixture.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// Compares film_info_json, film_aspect, safe_file_name and write_original_ref with fixed results.
// The FilmDocument tests work in memory: they fill a FilmInfo, turn it into Json and compare
// either the pretty text, where key order and number format count, or single keys. The OriginalRef
// tests write real files. Relative film paths are resolved against the working directory, so their
// fixture moves the process into a temporary folder and back again.
std::string pretty(const Json& value) { return json_text(value, JsonLayout::Pretty).value(); }

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(FilmDocument, AnImportedFilmWritesEveryKeyInOrder) {
  FilmInfo film;
  film.source = "source/film.mkv";
  film.fps = 30000.0 / 1001;
  film.frames = 143856;
  film.width = 1920;
  film.height = 1080;
  film.bed_lufs = -23.5;
  film.has_bed = true;
  film.built = "2025-03-01T14:22:33Z";
  // Filled by position, so the order matters: rate, timecode, vfr, proxy, bed track, reference,
  // spoken language. The proxy's counts fit the film's: 143856 frames plus 6 dup minus 2 drop give
  // 143860.
  film.picture = FilmPicture{{30000, 1001}, "01:00:00;00", true,
                             ProxyInfo{1280, 720, 143860, 6, 2, "cpu"}, 1, true, "uk"};
  EXPECT_EQ(pretty(film_info_json(film)),
            "{\n"
            "  \"source\": \"source/film.mkv\",\n"
            "  \"fps\": 29.97002997002997,\n"
            "  \"rate\": {\n    \"num\": 30000,\n    \"den\": 1001\n  },\n"
            "  \"timecode\": \"01:00:00;00\",\n"
            "  \"vfr\": true,\n"
            "  \"frames\": 143856,\n"
            "  \"width\": 1920,\n"
            "  \"height\": 1080,\n"
            "  \"aspect\": \"landscape\",\n"
            "  \"proxy\": {\n    \"width\": 1280,\n    \"height\": 720,\n"
            "    \"frames\": 143860,\n    \"dup\": 6,\n    \"drop\": 2,\n"
            "    \"pipeline\": \"cpu\"\n  },\n"
            "  \"masterGainDb\": 0,\n"
            "  \"voiceLufs\": -16.0,\n"
            "  \"voiceLevelSet\": false,\n"
            "  \"bedLufs\": -23.5,\n"
            "  \"hasBed\": true,\n"
            "  \"bedTrack\": 1,\n"
            "  \"reference\": true,\n"
            "  \"spoken\": \"uk\",\n"
            "  \"ai\": [],\n"
            "  \"built\": \"2025-03-01T14:22:33Z\"\n"
            "}");
}

// A picture with empty optionals still writes bedTrack and spoken, as null, while an unset source
// leaves its key out. A NaN loudness also becomes null, since JSON has no number for it.
TEST(FilmDocument, AnImportWithoutLinkBedOrLanguageWritesNulls) {
  FilmInfo film;
  film.fps = 25.0;
  film.frames = 250;
  film.width = 1080;
  film.height = 1920;
  film.bed_lufs = std::nan("");  // measured, but not a number
  film.built = "2025-03-01T14:22:33Z";
  film.picture = FilmPicture{{25, 1}, "00:00:00:00", false, ProxyInfo{540, 960, 250, 0, 0, "cuda"},
                             std::nullopt, false, std::nullopt};
  const Json json = film_info_json(film);
  EXPECT_FALSE(json.contains("source"));
  // With source gone, fps moves up to be the first key.
  EXPECT_EQ(json.begin().key(), "fps");
  EXPECT_EQ(json["aspect"], "portrait");
  EXPECT_TRUE(json["bedLufs"].is_null());
  EXPECT_TRUE(json["bedTrack"].is_null());
  EXPECT_TRUE(json["spoken"].is_null());
  EXPECT_EQ(pretty(json["fps"]), "25.0");
}

// Without a picture the keys rate, timecode, vfr, proxy, bedTrack, reference and spoken are left
// out rather than written as null. bedLufs stays, as null, and the unset size is written as 0 by
// 0.
TEST(FilmDocument, AProjectWithoutAFilmWritesItsSubset) {
  FilmInfo film;
  film.fps = 24.0;
  film.frames = 2400;
  film.built = "2025-03-01T14:22:33Z";
  EXPECT_EQ(pretty(film_info_json(film)),
            "{\n"
            "  \"fps\": 24.0,\n"
            "  \"frames\": 2400,\n"
            "  \"width\": 0,\n"
            "  \"height\": 0,\n"
            "  \"aspect\": \"landscape\",\n"
            "  \"masterGainDb\": 0,\n"
            "  \"voiceLufs\": -16.0,\n"
            "  \"voiceLevelSet\": false,\n"
            "  \"bedLufs\": null,\n"
            "  \"hasBed\": false,\n"
            "  \"ai\": [],\n"
            "  \"built\": \"2025-03-01T14:22:33Z\"\n"
            "}");
}

TEST(FilmDocument, AspectOfThePicture) {
  struct Case {
    std::uint64_t width, height;
    std::string_view aspect;
  };
  // Portrait needs a height greater than the width, so a square and an unset 0 by 0 are landscape,
  // while 0 by 1 is portrait.
  const std::vector<Case> cases = {
      {1080, 1920, "portrait"}, {1920, 1080, "landscape"}, {1000, 1000, "landscape"},
      {0, 0, "landscape"},      {0, 1, "portrait"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(film_aspect(c.width, c.height), c.aspect) << c.width << "x" << c.height;
  }
}

TEST(FilmDocument, SafeLinkNames) {
  const std::string cyrillic200 = repeat("ф", 200);
  struct Case {
    std::string name;
    std::string safe;
  };
  // The first case shows the order: outer spaces go, then outer dots, and forbidden characters
  // become underscores. If nothing is left, the name is video.mp4. The cut to 120 counts
  // characters, not bytes, and comes after the trimming: 119 letters and .mkv make 123, so the
  // letters and the dot remain. The name with a zero byte is built with its length, 7, or it would
  // end at the a.
  const std::vector<Case> cases = {
      {"  ..Film: Part 1?.mp4.  ", "Film_ Part 1_.mp4"},
      {"...", "video.mp4"},
      {"", "video.mp4"},
      {" \u00a0\u3000 ", "video.mp4"},
      {"a\tb.mkv", "a_b.mkv"},
      {"<>:\"/\\|?*.mov", "_________.mov"},
      {"\x7f\u0085\u009f\x01.avi", "____.avi"},
      {std::string("a\0b.mp4", 7), "a_b.mp4"},
      {"Фільм «Зима».mkv", "Фільм «Зима».mkv"},
      {"\xff.mp4", "\uFFFD.mp4"},
      // White space goes first, then dots; nothing is trimmed after the dots.
      {". \tname", " _name"},
      {"name . ", "name "},
      {cyrillic200, repeat("ф", 120)},
      {repeat("я", 119) + ".mkv", repeat("я", 119) + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_file_name(c.name), c.safe);
  }
}

class OriginalRef : public ::testing::Test {
 protected:
  OriginalRef() : saved_(fs::current_path()) {
    fs::create_directories(dir / "work");
    fs::current_path(dir / "work");
  }
  // Leaves the folder before the members are destroyed, dir among them.
  ~OriginalRef() override { fs::current_path(saved_); }

  TempDir dir;
  fs::path project = dir / "library" / "film";

 private:
  fs::path saved_;
};

TEST_F(OriginalRef, RecordsTheFilmByItsAbsolutePath) {
  const std::string work = (dir / "work").string();
  struct Case {
    fs::path film;
    std::string path;
  };
  // The . and .. parts are resolved in the text alone: the test creates neither films nor
  // /media/x. An invalid byte becomes U+FFFD in the record.
  const std::vector<Case> cases = {
      {"films/a.mp4", work + "/films/a.mp4"},
      {"./films/../b.mkv", work + "/b.mkv"},
      {"/media/x/../y/./Фільм.mov", "/media/y/Фільм.mov"},
      {"/media/\xff.mp4", "/media/\uFFFD.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.film.string());
    ASSERT_TRUE(write_original_ref(project, c.film));
    EXPECT_EQ(read_text(project / "original.json"),
              "{\n  \"path\": " + Json(c.path).dump() + "\n}\n");
  }
}

TEST_F(OriginalRef, PathsThatCannotBeMadeAbsoluteAreRefused) {
  // An earlier record, which the refusals must leave untouched.
  write_text(project / "original.json", "{\"path\": \"/old.mp4\"}");
  const AppError invalid = error_io(std::make_error_code(std::errc::invalid_argument));
  // An empty path, and one with a zero byte inside that survives because the length is passed.
  for (const fs::path& film : {fs::path(), fs::path(std::string("a\0b.mp4", 7))}) {
    SCOPED_TRACE(film.string());
    auto refused = write_original_ref(project, film);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), invalid);
  }
  EXPECT_EQ(read_text(project / "original.json"), "{\"path\": \"/old.mp4\"}");
}

TEST_F(OriginalRef, AFailedWriteGivesTheWriterError) {
  // A folder in the file's place makes the write fail whatever the user's permissions are.
  fs::create_directories(project / "original.json");
  auto refused = write_original_ref(project, "/media/a.mp4");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::FileWriteFailed);
  EXPECT_EQ(refused.error().params["file"], "original.json");
  EXPECT_TRUE(fs::is_directory(project / "original.json"));
}

}  // namespace
}  // namespace dubdesk
