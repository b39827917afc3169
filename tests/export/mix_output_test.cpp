// The names a mix export writes under: the chosen name with the format's extension, and the
// hidden file beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/temp_names.hpp"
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
  // The part file sits hidden beside the output, keeps the format's extension for the tool,
  // and its name tells a later run that this living process owns it.
  const fs::path part = mix_part_path("/out/film.mp4", "mp4");
  EXPECT_EQ(part.parent_path(), fs::path("/out"));
  const std::string name = part.filename().string();
  EXPECT_TRUE(name.starts_with(".film.mp4.")) << name;
  EXPECT_TRUE(name.ends_with(".part.mp4")) << name;
  EXPECT_NE(name.find(std::to_string(::getpid())), std::string::npos) << name;
  EXPECT_FALSE(dead_temp_name(name)) << name;
}

}  // namespace
}  // namespace dubdesk
