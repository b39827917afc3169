/*
 * Turns the main window's geometry into a JSON document and back, and reads and writes it as a
 * file. Loading is all or nothing: an unusable member discards the whole entry, so a caller never
 * gets a half-restored geometry.
 */
#include "shell/window_state.hpp"

#include <limits>

#include "core/files.hpp"

namespace dubdesk {
namespace {

std::optional<int> int_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<std::int64_t>();
  // Without this check a number such as 3000000000 would change its value in the cast to int.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace

std::optional<WindowGeometry> main_geometry_from_json(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  const auto main = document.find("main");
  if (main == document.end() || !main->is_object()) return std::nullopt;
  const auto x = int_member(*main, "x");
  const auto y = int_member(*main, "y");
  const auto width = int_member(*main, "width");
  const auto height = int_member(*main, "height");
  const auto maximized = main->find("maximized");
  // Zero or negative sizes are rejected, while negative positions pass, since a window may lie
  // left of or above the origin.
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0 ||
      maximized == main->end() || !maximized->is_boolean()) {
    return std::nullopt;
  }
  return WindowGeometry{*x, *y, *width, *height, maximized->get<bool>()};
}

Json window_state_json(const WindowGeometry& main) {
  Json entry = Json::object();
  entry["width"] = main.width;
  entry["height"] = main.height;
  entry["x"] = main.x;
  entry["y"] = main.y;
  entry["maximized"] = main.maximized;
  Json document = Json::object();
  document["main"] = std::move(entry);
  return document;
}

std::optional<WindowGeometry> load_window_state(const std::filesystem::path& file) {
  auto document = read_json_file(file);
  // Two cases end here: the read failed, or it succeeded but found no document.
  if (!document || !document->has_value()) return std::nullopt;
  return main_geometry_from_json(**document);
}

Status save_window_state(const std::filesystem::path& file, const WindowGeometry& main) {
  return write_json_pretty(file, window_state_json(main));
}

}  // namespace dubdesk
