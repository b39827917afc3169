/*
 * Checks how a page's arguments for a new window become window options, or a refusal that names
 * the offending key. Parsed JSON goes through one conversion that fills in defaults, and the tests
 * look at the resulting fields or at the exact error text. The label and colour rules it leans on
 * are also tested directly, with inputs on both sides of their limits.
 */
#include "shell/window_options.hpp"

#include <gtest/gtest.h>

namespace dubdesk {
namespace {

constexpr std::string_view kOp = "shell:webview:create_window";

TEST(WindowOptions, APageMayAskForTheBoothWindow) {
  auto options = window_options_from_args(kOp, Json::parse(R"({
    "label": "booth", "path": "/index.html", "title": "Halvorne Dubdesk: monitor",
    "visible": false, "minWidth": 480, "minHeight": 320, "theme": "dark",
    "background": "#0c0b0b", "decorations": false, "x": -1200, "y": 40,
    "width": 1280, "height": 800})"));
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->label, "booth");
  EXPECT_EQ(options->title, "Halvorne Dubdesk: monitor");
  EXPECT_FALSE(options->visible);
  EXPECT_FALSE(options->decorations);
  EXPECT_TRUE(options->dark);
  EXPECT_EQ(options->min_width, 480);
  EXPECT_EQ(options->min_height, 320);
  // A negative position is legitimate: a monitor to the left of the primary one has negative
  // coordinates.
  EXPECT_EQ(options->x, -1200);
  EXPECT_EQ(options->y, 40);
  // Channels are scaled to 0..1, so 0c becomes 12/255; six digits carry no alpha, which then
  // counts as 1.
  EXPECT_EQ(options->background, (Rgba{12 / 255.0, 11 / 255.0, 11 / 255.0, 1}));

  // The label alone is enough.
  auto defaults = window_options_from_args(kOp, Json{{"label", "second"}});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->path, "/index.html");
  EXPECT_TRUE(defaults->visible);
  // A position not asked for stays unset instead of becoming 0, which would be a real place on the
  // screen.
  EXPECT_FALSE(defaults->x.has_value());
  EXPECT_FALSE(defaults->dark);
}

TEST(WindowOptions, BadArgumentsAreRefusedNamingTheKey) {
  // Each entry breaks a single rule, so the message can be compared whole, including the key it
  // blames.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})",
       "invalid args `label` for command `shell:webview:create_window`: command "
       "shell:webview:create_window missing required key label"},
      {R"({"label":"Booth"})",
       "invalid args `label` for command `shell:webview:create_window`: not a window label"},
      {R"({"label":"booth","path":"https://example.com/"})",
       "invalid args `path` for command `shell:webview:create_window`: not a path beginning "
       "with /"},
      {R"({"label":"booth","width":0})",
       "invalid args `width` for command `shell:webview:create_window`: out of range"},
      {R"({"label":"booth","background":"red"})",
       "invalid args `background` for command `shell:webview:create_window`: not a colour "
       "#rrggbb or #rrggbbaa"},
      {R"({"label":"booth","theme":"blue"})",
       "invalid args `theme` for command `shell:webview:create_window`: not dark or light"},
  };
  for (const auto& [args, refusal] : cases) {
    auto options = window_options_from_args(kOp, Json::parse(args));
    // Stops here if the arguments were accepted, since there is no error to read from a successful
    // result.
    ASSERT_FALSE(options) << args;
    EXPECT_EQ(options.error(), refusal);
  }
}

TEST(WindowOptions, LabelsAndColours) {
  for (const std::string label : {"main", "booth", "a-1_b"}) EXPECT_TRUE(valid_window_label(label));
  // The last label is made of permitted letters only, so its 65 characters are what gets it
  // refused.
  for (const std::string& label : std::vector<std::string>{"", "Main", "a b", "a/b", std::string(65, 'a')}) {
    EXPECT_FALSE(valid_window_label(label)) << label;
  }
  EXPECT_EQ(parse_colour("#121110"), (Rgba{0x12 / 255.0, 0x11 / 255.0, 0x10 / 255.0, 1}));
  // With eight digits the last pair is the alpha: 80 is 128, giving 128/255 or about 0.5.
  EXPECT_EQ(parse_colour("#00000080"), (Rgba{0, 0, 0, 0x80 / 255.0}));
  for (const std::string bad : {"121110", "#12111", "#12111g", "#1211100", ""}) {
    EXPECT_FALSE(parse_colour(bad)) << bad;
  }
}

}  // namespace
}  // namespace dubdesk
