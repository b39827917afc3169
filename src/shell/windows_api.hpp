#pragma once
// The application's windows as native code drives them. Any thread; each call is carried
// out on the GTK thread (the caller waits, the GTK thread does not).
#include <memory>

#include "core/host/windows.hpp"
#include "shell/main_thread.hpp"

typedef struct _GdkMonitor GdkMonitor;

namespace dubdesk {

class Shell;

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

 private:
  Shell& shell_;
  std::shared_ptr<MainThread> main_thread_;
};

}  // namespace dubdesk
