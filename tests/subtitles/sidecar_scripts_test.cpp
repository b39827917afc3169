// The subtitle files found beside a film under its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ffmpeg/tool_fixture.hpp"
#include "subtitles/sidecar_scripts.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Names match without regard to letter case, and whatever follows the film's stem must start with
// a dot. film-en.srt and Filmx.srt share only the first letters, and film.txt has the wrong
// extension, so none of them is expected.
TEST(SidecarScripts, BesideTheFilmUnderItsName) {
  const ScratchFolder scratch;
  for (const char* name : {"Film.srt", "Film.en.srt", "film.fr.ASS", "FILM.forced.vtt",
                           "film-en.srt", "film.txt", "Filmx.srt", "other.srt"}) {
    scratch.write(name, "1\n");
  }
  // A folder whose name would match must still be left out, since only files can be scripts.
  fs::create_directories(scratch / "film.dir.srt");
  const auto names = [](const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename());
    return out;
  };
  // The order is by bytes, so capitals sort before small letters: FILM, then Film, then film.
  EXPECT_EQ(names(sidecar_scripts(scratch / "Film.mp4")),
            (std::vector<std::string>{"FILM.forced.vtt", "Film.en.srt", "Film.srt",
                                      "film.fr.ASS"}));
  EXPECT_TRUE(sidecar_scripts(scratch / "absent" / "Film.mp4").empty());

  const ScratchFolder many;
  for (int i = 10; i < 30; ++i) many.write("Ein." + std::to_string(i) + ".ssa", "x");
  const auto kept = names(sidecar_scripts(many / "ein.mkv"));
  // Twenty files match, 10 to 29. Only the first 16 in name order are kept, which ends the list at
  // 25.
  ASSERT_EQ(kept.size(), 16u);
  EXPECT_EQ(kept.front(), "Ein.10.ssa");
  EXPECT_EQ(kept.back(), "Ein.25.ssa");
}

}  // namespace
}  // namespace dubdesk
