#pragma once
// What a new window is made with: from the configuration (the main window), from a page
// (the booth window), or from the application's own code.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/host/windows.hpp"
#include "core/json/json.hpp"
#include "shell/context.hpp"

namespace dubdesk {

struct Rgba {
  double red = 1, green = 1, blue = 1, alpha = 1;
  bool operator==(const Rgba&) const = default;
};

struct WindowOptions {
  std::string label;
  std::string path = "/index.html";  // the page, on the application's origin
  std::string title;
  int width = 1280, height = 800;
  int min_width = 0, min_height = 0;
  std::optional<int> x, y;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;  // from the saved window state only
  bool dark = false;
  Rgba background;
};

// 1 to 64 bytes of "a"-"z", "0"-"9", "_" and "-".
bool valid_window_label(std::string_view label);
// "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> parse_colour(std::string_view text);

WindowOptions main_window_options(const MainWindowConfig& config, std::string_view title);

// The arguments of the page's window creation: "label" (required), "path", "title",
// "width", "height", "minWidth", "minHeight", "x", "y", "center", "resizable",
// "decorations", "visible", "focus", "fullscreen", "theme" ("dark" or "light"),
// "background". A refusal is the text the page receives.
tl::expected<WindowOptions, std::string> window_options_from_args(std::string_view op,
                                                                  const Json& args);

WindowOptions window_options_from_spec(const WindowSpec& spec);

}  // namespace dubdesk
