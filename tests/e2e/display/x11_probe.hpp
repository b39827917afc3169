#pragma once
// Reading and poking top-level windows of the display the way a user's desktop would.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk::testing {

class X11Probe {
 public:
  X11Probe();  // connects to $DISPLAY
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The managed client windows (the window manager's list) whose title is this.
  std::vector<unsigned long> windows_titled(const std::string& title);
  std::optional<unsigned long> wait_for_window(const std::string& title,
                                               std::chrono::milliseconds patience);
  bool minimized(unsigned long window);
  unsigned long active_window();
  void minimize(unsigned long window);
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry geometry(unsigned long window);  // position relative to the screen
  void request_resize(unsigned long window, int width, int height);
  void request_close(unsigned long window);  // as a window manager's close button
  bool window_manager_running();

 private:
  void* display_ = nullptr;
};

// Waits until the condition holds, checking every 50 ms.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience);

}  // namespace dubdesk::testing
