#pragma once
// The application's windows as domain code may drive them (the booth window, focus).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

struct MonitorInfo {
  int index = 0;
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

struct WindowSpec {
  std::string label;  // "main", "booth"
  std::string title;
  std::string path = "/";  // page path inside the embedded application
  int width = 1280, height = 800;
  std::optional<int> monitor;  // index into monitors(); none: the default placement
  bool fullscreen = false;
};

class Windows {
 public:
  virtual ~Windows() = default;
  virtual bool exists(std::string_view label) = 0;
  // Opens the window, or brings an existing window with that label to the front.
  virtual Status open(const WindowSpec& spec) = 0;
  virtual void close(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;

  // A window's own frame, as its page operates it. A change is answered once the window
  // system shows it (or after a short patience); a failure is the shell's message.
  using Done = tl::expected<void, std::string>;
  using Flag = tl::expected<bool, std::string>;
  virtual Done minimize(std::string_view label) = 0;
  virtual Done set_maximized(std::string_view label, bool on) = 0;
  virtual Done set_fullscreen(std::string_view label, bool on) = 0;
  virtual Done request_close(std::string_view label) = 0;  // as the window's close button
  virtual Done start_dragging(std::string_view label) = 0;  // a move with the mouse
  virtual Flag is_maximized(std::string_view label) = 0;
  virtual Flag is_fullscreen(std::string_view label) = 0;
};

}  // namespace dubdesk
