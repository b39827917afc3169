#pragma once
// The application's windows as native code drives them. Any thread; each call is carried
// out on the GTK thread (the caller waits, the GTK thread does not).
#include <functional>
#include <memory>

#include "core/host/windows.hpp"
#include "shell/main_thread.hpp"

typedef struct _GdkMonitor GdkMonitor;

namespace dubdesk {

class Shell;
struct ShellWindow;

// GTK thread: the monitors of the display, in the display's order.
std::vector<MonitorInfo> display_monitors();

class ShellWindows final : public Windows {
 public:
  ShellWindows(Shell& shell, std::shared_ptr<MainThread> main_thread)
      : shell_(shell), main_thread_(std::move(main_thread)) {}

  bool exists(std::string_view label) override;
  Status open(const WindowSpec& spec) override;
  void close(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void focus(std::string_view label) override;
  std::vector<MonitorInfo> monitors() override;

  Done minimize(std::string_view label) override;
  Done set_maximized(std::string_view label, bool on) override;
  Done set_fullscreen(std::string_view label, bool on) override;
  Done request_close(std::string_view label) override;
  Done start_dragging(std::string_view label) override;
  Flag is_maximized(std::string_view label) override;
  Flag is_fullscreen(std::string_view label) override;

 private:
  // Runs `act` on the window on the GTK thread; then, when `shown` is given, waits until
  // the window system reports the change it asks for (or the patience runs out).
  Done operate(std::string_view label, const std::function<void(ShellWindow&)>& act,
               const std::function<bool(const ShellWindow&)>& shown = nullptr);
  Flag read(std::string_view label, const std::function<bool(const ShellWindow&)>& flag);

  Shell& shell_;
  std::shared_ptr<MainThread> main_thread_;
};

}  // namespace dubdesk
