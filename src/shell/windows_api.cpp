/*
 * Lets code outside the GTK thread open, change and query windows by label. Each method passes a
 * closure to main_thread_->call and looks the window up inside it, so no ShellWindow pointer
 * outlives its turn on that thread. Changes go through operate, which acts once and may then poll
 * with read until the window's recorded state shows the change. Those state flags are set by the
 * window's GTK signal handlers, so the main loop has to keep running while a caller waits.
 */
#include "shell/windows_api.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "shell/shell.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;

// How long a change may take to show; the window manager answers in milliseconds.
constexpr auto kChangePatience = 2000ms;
constexpr auto kChangePoll = 10ms;

std::string not_found(std::string_view label) {
  return "window `" + std::string(label) + "` not found";
}

}  // namespace

// Calls GDK directly and so belongs on the GTK thread; ShellWindows::monitors and open both run it
// there. The list keeps GDK's order, so a position in it equals the entry's index. Without a
// display it is empty.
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
    // Names count from 1 while the index counts from 0: a first monitor without a model is
    // "monitor 1".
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

// Also false when the call could not be run.
bool ShellWindows::exists(std::string_view label) {
  return main_thread_->call<bool>([&] { return shell_.window(label) != nullptr; }).value_or(false);
}

Status ShellWindows::open(const WindowSpec& spec) {
  auto opened = main_thread_->call<Status>([&]() -> Status {
    // A label that is already open is brought forward as it is; the rest of the spec, such as its
    // path and size, is ignored.
    if (ShellWindow* existing = shell_.window(spec.label)) {
      shell_.unminimize(*existing);
      shell_.focus(*existing);
      return {};
    }
    WindowOptions options = window_options_from_spec(spec);
    const auto monitors = display_monitors();
    // An index that is absent, negative or past the end of the list is no error: the window is
    // centred instead.
    if (spec.monitor && *spec.monitor >= 0 &&
        static_cast<std::size_t>(*spec.monitor) < monitors.size()) {
      const MonitorInfo& monitor = monitors[*spec.monitor];
      // Centres within the monitor: at x 1920 and 1920 wide, a 1280 wide window gets 1920 + 320 =
      // 2240. The max keeps the top left corner on the monitor when the window is larger than it.
      options.x = monitor.x + std::max(0, (monitor.width - options.width) / 2);
      options.y = monitor.y + std::max(0, (monitor.height - options.height) / 2);
    } else {
      options.center = true;
    }
    return shell_.open_window(options);
  });
  // The outer value tells whether the closure ran at all, the inner one what it returned.
  if (!opened) return Unexpected(error_internal("the shell has stopped"));
  return *opened;
}

// Destroys the window directly, whereas request_close goes through the shell's close_window. An
// unknown label is ignored.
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

// Runs act on the GTK thread, then waits in the calling thread until shown holds. An empty shown
// means no waiting. Must not be called from the GTK thread, where the sleeps would hold up the
// very events that update the flags.
Windows::Done ShellWindows::operate(std::string_view label,
                                   const std::function<void(ShellWindow&)>& act,
                                   const std::function<bool(const ShellWindow&)>& shown) {
  auto acted = main_thread_->call<Done>([&]() -> Done {
    ShellWindow* window = shell_.window(label);
    if (window == nullptr) return tl::unexpected(not_found(label));
    act(*window);
    return {};
  });
  if (!acted) return tl::unexpected(std::string("the shell has stopped"));
  if (!*acted || !shown) return *acted;
  const auto until = std::chrono::steady_clock::now() + kChangePatience;
  while (std::chrono::steady_clock::now() < until) {
    auto seen = read(label, shown);
    // The window can vanish between two polls, and the caller then gets the not-found text.
    if (!seen) return tl::unexpected(seen.error());
    if (*seen) break;
    std::this_thread::sleep_for(kChangePoll);
  }
  // Running out of patience still counts as done: the request was made, and the window manager may
  // be slow or decline it.
  return {};
}

Windows::Flag ShellWindows::read(std::string_view label,
                                 const std::function<bool(const ShellWindow&)>& flag) {
  auto value = main_thread_->call<Flag>([&]() -> Flag {
    const ShellWindow* window = shell_.window(label);
    if (window == nullptr) return tl::unexpected(not_found(label));
    return flag(*window);
  });
  if (!value) return tl::unexpected(std::string("the shell has stopped"));
  return *value;
}

Windows::Done ShellWindows::minimize(std::string_view label) {
  return operate(
      label, [](ShellWindow& window) { gtk_window_iconify(window.window); },
      [](const ShellWindow& window) { return window.minimized; });
}

Windows::Done ShellWindows::set_maximized(std::string_view label, bool on) {
  return operate(
      label,
      [on](ShellWindow& window) {
        if (on) {
          gtk_window_maximize(window.window);
        } else {
          gtk_window_unmaximize(window.window);
        }
      },
      [on](const ShellWindow& window) { return window.maximized == on; });
}

Windows::Done ShellWindows::set_fullscreen(std::string_view label, bool on) {
  return operate(
      label,
      [on](ShellWindow& window) {
        if (on) {
          gtk_window_fullscreen(window.window);
        } else {
          gtk_window_unfullscreen(window.window);
        }
      },
      [on](const ShellWindow& window) { return window.fullscreen == on; });
}

Windows::Done ShellWindows::request_close(std::string_view label) {
  // No state to wait for: the window may be gone afterwards, and polling for it would then report
  // it as not found.
  return operate(label, [this](ShellWindow& window) { shell_.close_window(window); });
}

Windows::Done ShellWindows::start_dragging(std::string_view label) {
  return operate(label, [this](ShellWindow& window) { shell_.start_dragging(window); });
}

Windows::Flag ShellWindows::is_maximized(std::string_view label) {
  return read(label, [](const ShellWindow& window) { return window.maximized; });
}

Windows::Flag ShellWindows::is_fullscreen(std::string_view label) {
  return read(label, [](const ShellWindow& window) { return window.fullscreen; });
}

}  // namespace dubdesk
