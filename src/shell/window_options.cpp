/*
 * Builds the WindowOptions a window is created from, out of the configuration, a page's JSON
 * arguments or a WindowSpec. Page input is the strict path: values are read through OpArgs, which
 * gathers refusals, and the options are filled in only once nothing has been refused. The other
 * two paths copy their source without checking labels, paths or sizes. Fields that a path leaves
 * alone keep the defaults of WindowOptions.
 */
#include "shell/window_options.hpp"

#include <charconv>

#include "shell/op_args.hpp"

namespace dubdesk {
namespace {

// Window sizes and positions a page may ask for, in pixels.
constexpr std::int64_t kMaxExtent = 100000;

// An empty result has two meanings, a refusal or an absent key whose fallback is empty, so callers
// must ask args.failed() before they trust it. A refusal of an earlier argument also ends the call
// here with an empty result.
std::optional<int> extent(OpArgs& args, std::string_view key, std::optional<int> fallback,
                          std::int64_t low) {
  const auto value = args.optional<std::int64_t>(key);
  if (args.failed()) return std::nullopt;
  if (!value) return fallback;
  // The check runs on the 64-bit value, before the cast: 3000000000 is refused here, where
  // narrowing it first could have turned it into some other number.
  if (*value < low || *value > kMaxExtent) {
    args.refuse(key, "out of range");
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

}  // namespace

bool valid_window_label(std::string_view label) {
  if (label.empty() || label.size() > 64) return false;
  for (const char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

std::optional<Rgba> parse_colour(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return std::nullopt;
  double parts[4] = {0, 0, 0, 1};
  // Each pair of digits starts at 1 + i * 2, so 7 characters give three rounds and 9 give four.
  // With three, the alpha keeps its preset 1: "#ff8000" becomes 1, 128/255, 0 and 1.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    unsigned value = 0;
    const char* first = text.data() + 1 + i * 2;
    const auto [end, ec] = std::from_chars(first, first + 2, value, 16);
    // The end is checked too because from_chars stops quietly at the first character that is no
    // digit: "1g" would otherwise pass as 1.
    if (ec != std::errc() || end != first + 2) return std::nullopt;
    parts[i] = value / 255.0;
  }
  return Rgba{parts[0], parts[1], parts[2], parts[3]};
}

WindowOptions main_window_options(const MainWindowConfig& config, std::string_view title) {
  WindowOptions options;
  options.label = std::string(config.label);
  // The configured url is relative, so "index.html" becomes "/index.html".
  options.path = "/" + std::string(config.url);
  options.title = std::string(title);
  options.width = config.width;
  options.height = config.height;
  options.min_width = config.min_width;
  options.min_height = config.min_height;
  options.center = config.center;
  options.resizable = config.resizable;
  options.decorations = config.decorations;
  options.visible = config.visible;
  options.focus = config.focus;
  options.dark = config.theme == "dark";
  // A colour that can't be parsed falls back to opaque white instead of failing the start.
  options.background = parse_colour(config.background).value_or(Rgba{});
  return options;
}

tl::expected<WindowOptions, std::string> window_options_from_args(std::string_view op,
                                                                  const Json& json) {
  OpArgs args(op, json);
  WindowOptions options;
  const auto label = args.required<std::string>("label");
  if (label && !valid_window_label(*label)) args.refuse("label", "not a window label");
  const auto path = args.optional<std::string>("path", options.path);
  if (path && !path->starts_with("/")) args.refuse("path", "not a path beginning with /");
  const auto title = args.optional<std::string>("title", std::string());
  const auto width = extent(args, "width", options.width, 1);
  const auto height = extent(args, "height", options.height, 1);
  const auto min_width = extent(args, "minWidth", 0, 0);
  const auto min_height = extent(args, "minHeight", 0, 0);
  // Position may be negative, and has no default: left empty, it lets "center" decide the
  // placement.
  const auto x = extent(args, "x", std::nullopt, -kMaxExtent);
  const auto y = extent(args, "y", std::nullopt, -kMaxExtent);
  const auto center = args.optional<bool>("center", false);
  const auto resizable = args.optional<bool>("resizable", true);
  const auto decorations = args.optional<bool>("decorations", true);
  const auto visible = args.optional<bool>("visible", true);
  const auto focus = args.optional<bool>("focus", true);
  const auto fullscreen = args.optional<bool>("fullscreen", false);
  const auto theme = args.optional<std::string>("theme", std::string("light"));
  if (theme && *theme != "dark" && *theme != "light") args.refuse("theme", "not dark or light");
  const auto background = args.optional<std::string>("background", std::string("#ffffff"));
  const auto colour = background ? parse_colour(*background) : std::nullopt;
  // Refused only when a text was read, so that a missing colour value is not reported as a badly
  // written one.
  if (background && !colour) args.refuse("background", "not a colour #rrggbb or #rrggbbaa");
  // The dereferences below depend on this return. Only x and y may still be empty here, and they
  // are copied as optionals.
  if (args.failed()) return tl::unexpected(args.refusal());

  options.label = *label;
  options.path = *path;
  options.title = *title;
  options.width = *width;
  options.height = *height;
  options.min_width = *min_width;
  options.min_height = *min_height;
  options.x = x;
  options.y = y;
  options.center = *center;
  options.resizable = *resizable;
  options.decorations = *decorations;
  options.visible = *visible;
  options.focus = *focus;
  options.fullscreen = *fullscreen;
  options.dark = *theme == "dark";
  options.background = *colour;
  return options;
}

// Position and centring are left unset for the caller to choose, as ShellWindows::open does.
WindowOptions window_options_from_spec(const WindowSpec& spec) {
  WindowOptions options;
  options.label = spec.label;
  options.title = spec.title;
  options.path = spec.path;
  options.width = spec.width;
  options.height = spec.height;
  options.fullscreen = spec.fullscreen;
  return options;
}

}  // namespace dubdesk
