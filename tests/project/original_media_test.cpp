// Where a project's original film lies, on real folders: the link into "source" with its
// containment, else the path original.json records, found, missing or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/process/scratch_folder.hpp"
#include "project/original_media.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

TEST(OriginalMedia, FindsTheLinkedFilmOrTheRecordedOne) {
  struct MediaCase {
    const char* name;
    const char* film;  // film.json's value
    // May be null, in which case the project folder stays empty.
    std::function<void(const test::ScratchFolder&)> setup;
    const char* found;    // relative to the scratch folder, "" for none
    // Set when original.json names a film that no longer exists. A linked film that is gone does
    // not set it.
    const char* missing;  // the recorded text, relative to the scratch folder, "" for none
  };
  const auto record = [](const char* path) {
    return [path](const test::ScratchFolder& dir) {
      // The path is put into the JSON text without escaping, so the scratch path must not contain
      // a quote or a backslash.
      dir.write("p/original.json", R"({"path":")" + (dir / path).string() + R"("})");
    };
  };
  // Both films exist on disk, so the path that comes back tells which of the two sources was used.
  const auto both = [](const char* linked, const char* recorded) {
    // Copies the two pointers, because the inner function runs after this call has returned. They
    // point to string literals, which stay valid.
    return [=](const test::ScratchFolder& dir) {
      dir.write(std::string("p/") + linked, "film");
      dir.write("elsewhere/film.mkv", "film");
      dir.write("p/original.json", R"({"path":")" + (dir / recorded).string() + R"("})");
    };
  };
  // Two outcomes have to be kept apart. A source that does not have the form "source/" plus a
  // plain name, or a project without a source folder, falls back to original.json. Once the form
  // fits and the folder exists, the link decides alone: a missing file, a folder or a link leading
  // outside gives none, even if original.json names an existing film.
  const std::vector<MediaCase> cases = {
      {"the linked film, original.json unread", R"({"source":"source/film.mov"})",
       both("source/film.mov", "elsewhere/film.mkv"), "p/source/film.mov", ""},
      {"a name with a folder goes to original.json", R"({"source":"source/../film.mov"})",
       both("film.mov", "elsewhere/film.mkv"), "elsewhere/film.mkv", ""},
      {"a nested name goes to original.json", R"({"source":"source/sub/film.mov"})",
       both("source/sub/film.mov", "elsewhere/film.mkv"), "elsewhere/film.mkv", ""},
      {"a backslash is no prefix", R"({"source":"source\\film.mov"})",
       both("source/film.mov", "elsewhere/film.mkv"), "elsewhere/film.mkv", ""},
      {"a capital S is no prefix", R"({"source":"Source/film.mov"})",
       both("source/film.mov", "elsewhere/film.mkv"), "elsewhere/film.mkv", ""},
      {"an empty name goes to original.json", R"({"source":"source/"})",
       both("source/film.mov", "elsewhere/film.mkv"), "elsewhere/film.mkv", ""},
      {"no source folder goes to original.json", R"({"source":"source/film.mov"})",
       both("film.mov", "elsewhere/film.mkv"), "elsewhere/film.mkv", ""},
      {"a missing linked file is none, whatever original.json says", R"({"source":"source/film.mov"})",
       both("source/other.mov", "elsewhere/film.mkv"), "", ""},
      {"a link leaving source is none", R"({"source":"source/film.mov"})",
       [](const test::ScratchFolder& dir) {
         // The target really exists, so the empty result comes from its place outside source and
         // not from a dead link.
         dir.write("outside/film.mov", "film");
         fs::create_directories(dir / "p/source");
         fs::create_symlink(dir / "outside/film.mov", dir / "p/source/film.mov");
       },
       "", ""},
      {"a link within source is the film, as linked", R"({"source":"source/film.mov"})",
       [](const test::ScratchFolder& dir) {
         dir.write("p/source/real.mov", "film");
         // A relative target is resolved from the folder of the link, here p/source. The expected
         // result is the path of the link, not that of real.mov.
         fs::create_symlink("real.mov", dir / "p/source/film.mov");
       },
       "p/source/film.mov", ""},
      {"a folder named like the film is none", R"({"source":"source/film.mov"})",
       [](const test::ScratchFolder& dir) { fs::create_directories(dir / "p/source/film.mov"); }, "", ""},
      {"a recorded film that exists", "null", record("films/film.MOV"), "films/film.MOV", ""},
      {"a recorded film that is gone is missing", "null", record("films/gone.mkv"), "", "films/gone.mkv"},
      {"a relative recorded path is none", "{}",
       [](const test::ScratchFolder& dir) { dir.write("p/original.json", R"({"path":"film.mkv"})"); }, "", ""},
      {"a recorded sound file is none", "{}", record("films/sound.wav"), "", ""},
      {"a broken original.json is none", "{}",
       [](const test::ScratchFolder& dir) { dir.write("p/original.json", "{\"path\":"); }, "", ""},
      {"nothing recorded is none", "7", nullptr, "", ""},
  };
  for (const MediaCase& c : cases) {
    // Each case gets a new folder, so no file or link carries over to the next one.
    test::ScratchFolder dir;
    fs::create_directories(dir / "p");
    // The upper-case extension shows that the check for a film name ignores case.
    dir.write("films/film.MOV", "film");
    // The sound file exists, so the case that records it fails because of its type and not because
    // it is missing.
    dir.write("films/sound.wav", "sound");
    // Calling an empty std::function would throw.
    if (c.setup) c.setup(dir);
    const OriginalMedia media = original_media_path(dir / "p", parse(c.film));
    if (std::string(c.found).empty()) {
      // The message is evaluated only when the check fails, and found then holds a value to print.
      EXPECT_FALSE(media.found) << c.name << ": " << *media.found;
    } else {
      EXPECT_EQ(media.found, std::optional<fs::path>(dir / c.found)) << c.name;
    }
    if (std::string(c.missing).empty()) {
      EXPECT_FALSE(media.missing) << c.name;
    } else {
      // The missing film is reported as the recorded text and not as a path, so it is compared as
      // a string.
      EXPECT_EQ(media.missing, std::optional<std::string>((dir / c.missing).string())) << c.name;
    }
  }
}

}  // namespace
}  // namespace dubdesk
