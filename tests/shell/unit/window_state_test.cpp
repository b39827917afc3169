/*
 * Checks how the main window's place and size are read from JSON and kept in a file between runs.
 * Parsing yields a geometry or nothing, and loading treats a file that is absent or unreadable as
 * JSON the same way, so a start can go on without a saved state. Saving is checked by a round trip
 * and by the exact text written.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

TEST(WindowState, OnlyAWellFormedMainEntryIsRestored) {
  struct Case {
    std::string document;
    std::optional<WindowGeometry> expected;
  };
  // Each refused document has one defect: no main entry, a zero or fractional width, a maximized
  // that is no boolean, a missing x, an x beyond 32 bits, or the wrong JSON shape.
  const std::vector<Case> cases = {
      {R"({"main":{"width":1300,"height":800,"x":40,"y":-20,"maximized":true}})",
       WindowGeometry{40, -20, 1300, 800, true}},
      {R"({"booth":{"width":800,"height":600,"x":0,"y":0,"maximized":false},
           "main":{"width":1600,"height":960,"x":0,"y":0,"maximized":false}})",
       WindowGeometry{0, 0, 1600, 960, false}},
      {R"({"booth":{"width":800,"height":600,"x":0,"y":0,"maximized":false}})", std::nullopt},
      {R"({"main":{"width":0,"height":800,"x":0,"y":0,"maximized":false}})", std::nullopt},
      {R"({"main":{"width":1300.5,"height":800,"x":0,"y":0,"maximized":false}})", std::nullopt},
      {R"({"main":{"width":1300,"height":800,"x":0,"y":0,"maximized":"yes"}})", std::nullopt},
      {R"({"main":{"width":1300,"height":800,"y":0,"maximized":false}})", std::nullopt},
      {R"({"main":{"width":1300,"height":800,"x":99999999999,"y":0,"maximized":false}})",
       std::nullopt},
      {R"({"main":[1300,800]})", std::nullopt},
      {R"([1,2])", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(main_geometry_from_json(Json::parse(c.document)), c.expected) << c.document;
  }
}

TEST(WindowState, TheFileKeepsTheMainWindowAcrossRuns) {
  testing::TempFolder folder;
  const auto file = folder / ".window-state.json";
  EXPECT_EQ(load_window_state(file), std::nullopt);  // first run: no file

  // The fields run x, y, width, height, maximized, whereas the file lists the size before the
  // position.
  const WindowGeometry saved{120, 64, 1400, 900, true};
  ASSERT_TRUE(save_window_state(file, saved));
  EXPECT_EQ(load_window_state(file), saved);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Comparing the raw text fixes the key order, the two-space indent and the closing newline,
  // which the round trip alone would not notice.
  EXPECT_EQ(text.str(),
            "{\n  \"main\": {\n    \"width\": 1400,\n    \"height\": 900,\n    \"x\": 120,\n"
            "    \"y\": 64,\n    \"maximized\": true\n  }\n}\n");

  folder.write(file, "{ not json");
  EXPECT_EQ(load_window_state(file), std::nullopt);
}

}  // namespace
}  // namespace dubdesk
