#pragma once
// The saved size, position and maximized state of the main window, kept in
// ".window-state.json" in the data folder. Only "main" is kept; the booth window is never
// saved or restored.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int x = 0, y = 0;
  int width = 0, height = 0;  // the size when not maximized
  bool maximized = false;
  bool operator==(const WindowGeometry&) const = default;
};

// The "main" entry of the file's value; none when it is missing or malformed (sizes must
// be positive integers, positions integers, maximized a boolean).
std::optional<WindowGeometry> main_geometry_from_json(const Json& document);
Json window_state_json(const WindowGeometry& main);

// None when the file is missing or unreadable: the window then opens as configured.
std::optional<WindowGeometry> load_window_state(const std::filesystem::path& file);
Status save_window_state(const std::filesystem::path& file, const WindowGeometry& main);

}  // namespace dubdesk
