#pragma once
// The desktop shell: GTK windows with WebKit web views sharing one web context, the app
// scheme (embedded assets) and the ipc scheme (command calls), the permission check before
// the command handler, events and channels to the pages, dialogs, single instance and the
// main window's saved state.
//
// Everything here runs on the GTK thread unless a method says otherwise.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/command/app_handle.hpp"
#include "core/command/managed_state.hpp"
#include "core/error.hpp"
#include "shell/command_queue.hpp"
#include "shell/context.hpp"
#include "shell/main_thread.hpp"
#include "shell/window_options.hpp"
#include "shell/window_state.hpp"

typedef struct _GMainLoop GMainLoop;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace dubdesk {

class ShellEmitter;
class ShellChannels;
class ShellDialogs;
class ShellWindows;
class SingleInstance;

struct ShellOptions {
  const AppContext* context = nullptr;
  CommandHandler handler;
  std::function<Status(AppHandle&)> setup;
  std::filesystem::path data_folder;     // ".window-state.json"
  std::filesystem::path runtime_folder;  // the single-instance lock and socket
  bool automation = false;               // started by the WebDriver ("--automation")
};

// One window and its web view.
struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* scripts = nullptr;
  std::string page_script_hash;  // script-src source of the script injected at document start
  std::set<std::string, std::less<>> listened;  // events the current document listens to
  int x = 0, y = 0, width = 0, height = 0;      // as last reported by the window system
  // The size and position while neither maximized nor in full screen, and the one before
  // the last change (a maximize reports its new size before its new state).
  WindowGeometry normal;
  WindowGeometry before;
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;

  ~ShellWindow();
};

class Shell {
 public:
  enum class Started { Primary, Secondary };

  // After gtk_init, on the thread that runs the GTK main loop.
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The plugins in order (single instance, "mic-gate", window state, updater), then the
  // configured windows, the microphone gate on "main", the setup step, and the first page
  // loads. Secondary: another copy runs and has been told; nothing else was done.
  // A failure is the message "the studio window failed to start: …".
  tl::expected<Started, std::string> start();
  // The event loop, until the main window closes or quit().
  void run();
  void quit();

  AppHandle& app() { return app_; }
  const AppContext& context() const { return *options_.context; }
  const std::shared_ptr<MainThread>& main_thread() const { return main_thread_; }

  ShellWindow* window(std::string_view label);
  ShellWindow* window_of_view(WebKitWebView* view);
  std::vector<std::string> labels() const;
  WebKitWebView* web_view(std::string_view label);

  // Creates a window and starts loading its page (the page load of configured windows
  // waits until the setup step has run). Fails when the label is taken.
  Status open_window(const WindowOptions& options);
  void close_window(ShellWindow& window);    // asks, like the window manager's close
  void destroy_window(ShellWindow& window);  // closes without asking
  void unminimize(ShellWindow& window);
  void focus(ShellWindow& window);
  // A move with the mouse from where the pointer is, as a press on a title bar starts it.
  void start_dragging(ShellWindow& window);

  // Events to pages. The payload is JSON text. Only windows whose document listens get it.
  void deliver_event(std::string_view label, std::string_view event, const std::string& payload);
  void deliver_event_all(std::string_view event, const std::string& payload);
  // A channel's messages from `seq` on, base64 each, in one call into the page.
  void push_channel_messages(std::string_view label, std::uint64_t id, std::uint64_t seq,
                             const std::vector<std::string>& base64);
  void listen(ShellWindow& window, std::string event) { window.listened.insert(std::move(event)); }
  void unlisten(ShellWindow& window, std::string_view event);

  // The base address of project media that pages learn at document start; empty until
  // set. Applies to documents loaded from then on.
  void set_media_base(std::string base);

  ShellChannels& channels() { return *channels_; }
  void dispatch(Invocation call) { commands_->push(std::move(call)); }

  // Window signals (shell_window.cpp).
  bool on_close_request(ShellWindow& window);  // true: close now
  void on_destroyed(ShellWindow& window);
  void on_page_committed(ShellWindow& window);
  void on_geometry(ShellWindow& window, bool moved, bool resized);

 private:
  void second_start();
  void refresh_geometry(ShellWindow& window);
  void apply_saved_state(WindowOptions& options);

  ShellOptions options_;
  std::shared_ptr<MainThread> main_thread_;
  GMainLoop* loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
  std::vector<std::pair<std::string, std::string>> pending_loads_;  // label, page path
  bool loads_started_ = false;
  bool tearing_down_ = false;
  std::unique_ptr<SingleInstance> instance_;
  std::optional<WindowGeometry> saved_main_;
  std::string media_base_;

  std::unique_ptr<ShellEmitter> emitter_;
  std::unique_ptr<ShellChannels> channels_;
  std::unique_ptr<ShellDialogs> dialogs_;
  std::unique_ptr<ShellWindows> windows_api_;
  ManagedState state_;
  AppHandle app_;
  std::unique_ptr<CommandQueue> commands_;
};

}  // namespace dubdesk
