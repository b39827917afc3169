#pragma once
// Making one GTK window with its web view, and the signals that report back to the shell.
#include <memory>

#include "shell/shell.hpp"

namespace dubdesk {

// The window is realized and placed but not shown and its page not loaded yet.
std::unique_ptr<ShellWindow> create_shell_window(Shell& shell, WebKitWebContext* context,
                                                 const WindowOptions& options,
                                                 const std::string& page_script);

// Replaces the script injected at the start of the window's documents.
void set_page_script(ShellWindow& window, const std::string& script);

void show_shell_window(ShellWindow& window, const WindowOptions& options);

// A time stamp for focus and drag requests that the window manager's focus-stealing
// prevention accepts (the X server's current time).
std::uint32_t event_time(GtkWindow* window);

}  // namespace dubdesk
