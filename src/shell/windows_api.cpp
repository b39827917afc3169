#include "shell/windows_api.hpp"

#include <gtk/gtk.h>

#include "shell/shell.hpp"

namespace dubdesk {

std::vector<MonitorInfo> display_monitors() {
  std::vector<MonitorInfo> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    MonitorInfo info;
    info.index = i;
    const char* model = gdk_monitor_get_model(monitor);
    info.name = model != nullptr ? model : "monitor " + std::to_string(i + 1);
    info.x = area.x;
    info.y = area.y;
    info.width = area.width;
    info.height = area.height;
    info.primary = gdk_monitor_is_primary(monitor);
    monitors.push_back(std::move(info));
  }
  return monitors;
}

bool ShellWindows::exists(std::string_view label) {
  return main_thread_->call<bool>([&] { return shell_.window(label) != nullptr; }).value_or(false);
}

Status ShellWindows::open(const WindowSpec& spec) {
  auto opened = main_thread_->call<Status>([&]() -> Status {
    if (ShellWindow* existing = shell_.window(spec.label)) {
      shell_.unminimize(*existing);
      shell_.focus(*existing);
      return {};
    }
    WindowOptions options = window_options_from_spec(spec);
    const auto monitors = display_monitors();
    if (spec.monitor && *spec.monitor >= 0 &&
        static_cast<std::size_t>(*spec.monitor) < monitors.size()) {
      const MonitorInfo& monitor = monitors[*spec.monitor];
      options.x = monitor.x + std::max(0, (monitor.width - options.width) / 2);
      options.y = monitor.y + std::max(0, (monitor.height - options.height) / 2);
    } else {
      options.center = true;
    }
    return shell_.open_window(options);
  });
  if (!opened) return Unexpected(error_internal("the shell has stopped"));
  return *opened;
}

void ShellWindows::close(std::string_view label) {
  main_thread_->call<bool>([&] {
    if (ShellWindow* window = shell_.window(label)) shell_.destroy_window(*window);
    return true;
  });
}

void ShellWindows::unminimize(std::string_view label) {
  main_thread_->call<bool>([&] {
    if (ShellWindow* window = shell_.window(label)) shell_.unminimize(*window);
    return true;
  });
}

void ShellWindows::focus(std::string_view label) {
  main_thread_->call<bool>([&] {
    if (ShellWindow* window = shell_.window(label)) shell_.focus(*window);
    return true;
  });
}

std::vector<MonitorInfo> ShellWindows::monitors() {
  return main_thread_->call<std::vector<MonitorInfo>>([] { return display_monitors(); })
      .value_or(std::vector<MonitorInfo>{});
}

}  // namespace dubdesk
