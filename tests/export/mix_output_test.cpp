// The names a mix export writes under: the chosen name with the format's extension, and the
// hidden file beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "export/mix_output.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

TEST(MixOutput, TakesTheFormatsExtension) {
  struct Case {
    fs::path chosen;
    const char* format;
    fs::path output;
  };
  for (const Case& c : {Case{"/out/film.wav", "mp3", "/out/film.mp3"}, Case{"/out/film", "mp4", "/out/film.mp4"},
                        Case{"/out/film.mp3", "mp3", "/out/film.mp3"},
                        Case{"/out/the.film.mp3", "mp4", "/out/the.film.mp4"}}) {
    EXPECT_EQ(mix_output_path(c.chosen, c.format), c.output) << c.chosen;
  }
  EXPECT_EQ(mix_part_path("/out/film.mp4", "mp4"),
            fs::path("/out/.film.mp4." + std::to_string(::getpid()) + ".part.mp4"));
}

}  // namespace
}  // namespace dubdesk
