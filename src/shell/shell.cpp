/*
 * Owns the windows, the web context they share and the main loop, and carries events and channel
 * messages to the pages as script calls into window.__dubdesk. The constructor builds the helpers
 * and the context; start() claims the single instance, opens the main window, runs the setup step
 * and only then loads pages; run() blocks until quit(). Windows live in a map by label. Destroying
 * a GTK window leads to on_destroyed, which erases the entry and, for "main", ends the loop.
 */
#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/diagnostics.hpp"
#include "core/json/writer.hpp"
#include "shell/automation.hpp"
#include "shell/channels.hpp"
#include "shell/dialogs_gtk.hpp"
#include "shell/downloads.hpp"
#include "shell/events.hpp"
#include "shell/mic_gate.hpp"
#include "shell/origin.hpp"
#include "shell/page_script.hpp"
#include "shell/schemes.hpp"
#include "shell/shell_ops.hpp"
#include "shell/shell_window.hpp"
#include "shell/single_instance.hpp"
#include "shell/windows_api.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kPlatform = "linux";

tl::unexpected<std::string> start_failure(const AppError& cause) {
  return tl::unexpected("the studio window failed to start: " + error_text(cause));
}

// Does not wait for the page. With no callback given, the script's result and any error it throws
// are dropped.
void run_in_page(ShellWindow& window, const std::string& script) {
  webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

Json label_payload(std::string_view label) {
  Json payload = Json::object();
  payload["label"] = std::string(label);
  return payload;
}

// Whether a saved rectangle still lies on one of the monitors (at least partly).
bool on_some_monitor(const WindowGeometry& geometry) {
  for (const MonitorInfo& monitor : display_monitors()) {
    // The comparisons are strict, so touching edges do not count. On a monitor at x 0 and 1920
    // wide, a window at x -100 and 800 wide passes (its right edge is 700), while one at x 1920
    // does not.
    if (geometry.x < monitor.x + monitor.width && geometry.x + geometry.width > monitor.x &&
        geometry.y < monitor.y + monitor.height && geometry.y + geometry.height > monitor.y) {
      return true;
    }
  }
  return false;
}

}  // namespace

ShellWindow::~ShellWindow() {
  if (scripts != nullptr) g_object_unref(scripts);
}

// Members are built in the order the header declares them, whatever this list says: the four
// helpers and state_ must come before app_, and app_ before the command queue that is given it.
Shell::Shell(ShellOptions options)
    : options_(std::move(options)),
      main_thread_(std::make_shared<MainThread>(g_main_context_default())),
      emitter_(std::make_unique<ShellEmitter>(*this, main_thread_)),
      channels_(std::make_unique<ShellChannels>(*this, main_thread_)),
      dialogs_(std::make_unique<ShellDialogs>(*this, main_thread_)),
      windows_api_(std::make_unique<ShellWindows>(*this, main_thread_)),
      app_{*emitter_, *dialogs_, *channels_, *windows_api_, state_},
      commands_(std::make_unique<CommandQueue>(options_.handler, app_)) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // Web storage lives in the data folder, shared by every window of the one web context.
  const std::string storage = (options_.data_folder / "webkit").string();
  const std::string cache = (options_.data_folder / "webkit" / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager, so the local one can go.
  g_object_unref(data);
  if (options_.automation) enable_automation(*this, web_context_);
  answer_downloads(web_context_);
  // The handlers get this shell as a bare pointer with no destroy notice, so the shell has to
  // outlive the requests of its context.
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(),
                                         on_app_request, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, std::string(kIpcScheme).c_str(),
                                         on_ipc_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure contexts: the page needs the microphone, audio worklets and web crypto.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kIpcScheme).c_str());
  // Pages come from the app scheme, so a call to the ipc scheme crosses origins; WebKit must know
  // that the scheme takes part in CORS for the reply header to count.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kIpcScheme).c_str());
}

Shell::~Shell() {
  // The order matters: posting to the main thread stops first, then the command queue goes while
  // the helpers and app_ still exist, and the windows follow.
  main_thread_->stop();
  commands_.reset();
  tearing_down_ = true;
  // Each destroy has to reach on_destroyed, which erases the entry; that is what ends this loop.
  // The first entry is looked up anew every round because the previous one is gone.
  while (!windows_.empty()) {
    gtk_widget_destroy(GTK_WIDGET(windows_.begin()->second->window));
  }
  instance_.reset();
  g_object_unref(web_context_);
  g_main_loop_unref(loop_);
}

tl::expected<Shell::Started, std::string> Shell::start() {
  // Plugin 1, single running instance: a later copy tells this one and ends.
  auto instance = SingleInstance::acquire(options_.runtime_folder, context().identifier,
                                          [this] { second_start(); });
  if (!instance) return start_failure(instance.error());
  // A secondary copy leaves before any window or saved state is touched, and instance_ stays
  // empty.
  if ((*instance)->role() == SingleInstance::Role::Secondary) return Started::Secondary;
  instance_ = std::move(*instance);
  // Plugin 2, "mic-gate": a name only; the gate itself goes onto "main" below.
  // Plugin 3, window state: the saved geometry of "main".
  saved_main_ = load_window_state(options_.data_folder / kWindowStateFile);
  // Plugin 4, updater: nothing to start; the update commands drive it.

  WindowOptions main = main_window_options(context().main_window, context().product_name);
  apply_saved_state(main);
  // The window is shown here, but its page only goes into pending_loads_, so no page can call a
  // command before the setup step has finished.
  if (auto opened = open_window(main); !opened) return start_failure(opened.error());
  install_mic_gate(web_view(main.label));
  if (options_.setup) {
    if (auto set = options_.setup(app_); !set) return start_failure(set.error());
  }
  // From here on open_window loads pages itself. Windows that the setup step opened are still
  // waiting in the list along with "main".
  loads_started_ = true;
  for (const auto& [label, path] : pending_loads_) {
    // A window that was opened and closed again during setup has no map entry any more and is
    // skipped.
    if (ShellWindow* window = this->window(label)) {
      webkit_web_view_load_uri(window->view, (std::string(kAppOrigin) + path).c_str());
    }
  }
  pending_loads_.clear();
  return Started::Primary;
}

void Shell::apply_saved_state(WindowOptions& options) {
  // A size below the minimum discards the saved state as a whole: with a minimum width of 800, a
  // saved width of 799 also loses the position and the maximized flag.
  if (!saved_main_ || saved_main_->width < options.min_width ||
      saved_main_->height < options.min_height) {
    return;
  }
  options.width = saved_main_->width;
  options.height = saved_main_->height;
  options.maximized = saved_main_->maximized;
  // The size is kept even when the monitor it was saved on is gone; only the position then stays
  // as configured, so the window does not open out of sight.
  if (on_some_monitor(*saved_main_)) {
    options.x = saved_main_->x;
    options.y = saved_main_->y;
  }
}

void Shell::run() { g_main_loop_run(loop_); }

void Shell::quit() { g_main_loop_quit(loop_); }

ShellWindow* Shell::window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

ShellWindow* Shell::window_of_view(WebKitWebView* view) {
  for (auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

std::vector<std::string> Shell::labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

WebKitWebView* Shell::web_view(std::string_view label) {
  ShellWindow* found = window(label);
  return found != nullptr ? found->view : nullptr;
}

Status Shell::open_window(const WindowOptions& options) {
  if (!valid_window_label(options.label)) {
    return Unexpected(error_invalid("not a window label: " + options.label));
  }
  if (window(options.label) != nullptr) {
    return Unexpected(error_invalid("a window labelled " + options.label + " is open"));
  }
  auto created = create_shell_window(*this, web_context_, options,
                                     page_script(options.label, kPlatform, media_base_));
  // The map holds pointers, so this reference stays valid after the move into it and while other
  // windows come and go.
  ShellWindow& window = *created;
  windows_.emplace(options.label, std::move(created));
  show_shell_window(window, options);
  if (loads_started_) {
    webkit_web_view_load_uri(window.view, (std::string(kAppOrigin) + options.path).c_str());
  } else {
    pending_loads_.emplace_back(options.label, options.path);
  }
  return {};
}

// If the page listens for close requests it is only told, and the window stays open until
// something calls destroy_window.
void Shell::close_window(ShellWindow& window) {
  if (on_close_request(window)) destroy_window(window);
}

void Shell::destroy_window(ShellWindow& window) {
  // The geometry must be read before the destroy, since on_destroyed saves it. The caller's
  // reference is dead once gtk_widget_destroy returns.
  refresh_geometry(window);
  gtk_widget_destroy(GTK_WIDGET(window.window));
}

// The window system does not report every move (a placement at map time may pass without
// an event): ask it once more while the window is still on screen.
void Shell::refresh_geometry(ShellWindow& window) {
  // A maximized or full-screen window would report the screen's size here and overwrite the normal
  // size that is to be restored later.
  if (window.maximized || window.fullscreen || !gtk_widget_get_mapped(GTK_WIDGET(window.window))) {
    return;
  }
  gtk_window_get_position(window.window, &window.normal.x, &window.normal.y);
  gtk_window_get_size(window.window, &window.normal.width, &window.normal.height);
}

void Shell::unminimize(ShellWindow& window) { gtk_window_deiconify(window.window); }

void Shell::focus(ShellWindow& window) {
  // The time of the triggering event lets the window manager see a user action behind the request;
  // without it, focus stealing prevention may only mark the window as wanting attention.
  gtk_window_present_with_time(window.window, event_time(window.window));
}

void Shell::start_dragging(ShellWindow& window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // No button event is passed in, so the position is read from the pointer itself, in root
  // coordinates as the drag expects. The 1 in the next call is the primary mouse button.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window.window, 1, x, y, event_time(window.window));
}

void Shell::deliver_event(std::string_view label, std::string_view event,
                          const std::string& payload) {
  ShellWindow* target = window(label);
  // An event the document does not listen to is dropped, not kept for a later listener.
  if (target == nullptr || !target->listened.contains(event)) return;
  // The payload enters the script as it is, so it must be valid JSON; only the event name is
  // quoted here. A move gives push("event", "shell:window:moved", {"label":"main","x":10,"y":20}).
  // The leading test makes the call do nothing where the page has no such object.
  run_in_page(*target, "window.__dubdesk && window.__dubdesk.push(\"event\", " + js_text(event) +
                           ", " + payload + ");");
}

void Shell::deliver_event_all(std::string_view event, const std::string& payload) {
  for (const std::string& label : labels()) deliver_event(label, event, payload);
}

void Shell::push_channel_messages(std::string_view label, std::uint64_t id, std::uint64_t seq,
                                  const std::vector<std::string>& base64) {
  ShellWindow* target = window(label);
  if (target == nullptr || base64.empty()) return;
  // Base64 has no quotes or backslashes, so the messages need no escaping. Id 3, seq 7 and two
  // messages give push("channel", 3, 7, ["QQ==","Qg=="]), where 7 numbers the first message and
  // the second is 8.
  std::string script = "window.__dubdesk && window.__dubdesk.push(\"channel\", " +
                       std::to_string(id) + ", " + std::to_string(seq) + ", [";
  for (std::size_t i = 0; i < base64.size(); ++i) {
    if (i > 0) script += ',';
    script += '"';
    script += base64[i];
    script += '"';
  }
  script += "]);";
  run_in_page(*target, script);
}

void Shell::unlisten(ShellWindow& window, std::string_view event) {
  const auto it = window.listened.find(event);
  if (it != window.listened.end()) window.listened.erase(it);
}

void Shell::set_media_base(std::string base) {
  media_base_ = std::move(base);
  // Windows opened later read media_base_ in open_window; those already open carry a script with
  // the former address and need a new one.
  for (auto& [label, window] : windows_) {
    set_page_script(*window, page_script(label, kPlatform, media_base_));
  }
}

bool Shell::on_close_request(ShellWindow& window) {
  if (!window.listened.contains(kCloseRequestedEvent)) {
    // A close by the window manager does not pass through destroy_window, so the last position is
    // taken here as well.
    refresh_geometry(window);
    return true;
  }
  auto payload = json_text(label_payload(window.label), JsonLayout::Compact);
  deliver_event(window.label, kCloseRequestedEvent, payload.value_or("null"));
  return false;
}

void Shell::on_destroyed(ShellWindow& window) {
  // A copy, because the label is still needed after the erase has freed the window.
  const std::string label = window.label;
  gpointer signals = g_object_get_data(G_OBJECT(window.window), "dubdesk-signals");
  // Both widgets' handlers were connected with this data pointer. Cutting them now keeps later
  // signals of the dying widgets from reaching a freed ShellWindow.
  g_signal_handlers_disconnect_by_data(window.view, signals);
  g_signal_handlers_disconnect_by_data(window.window, signals);
  // A width or height of zero means no normal geometry was recorded, and saving it would replace a
  // usable state.
  if (label == "main" && !tearing_down_ && window.normal.width > 0 && window.normal.height > 0) {
    WindowGeometry state = window.normal;
    state.maximized = window.maximized;
    // A failure to save keeps the last saved state; closing goes on.
    if (auto saved = save_window_state(options_.data_folder / kWindowStateFile, state); !saved) {
      diagnostics("dubdesk::shell")
          ->error("the main window's state was not saved: {}", error_text(saved.error()));
    }
  }
  channels_->close_window(label);
  windows_.erase(label);  // `window` is gone from here on
  if (tearing_down_) return;
  auto payload = json_text(label_payload(label), JsonLayout::Compact);
  // Sent after the erase, so only the remaining windows can receive it.
  deliver_event_all("shell:window:destroyed", payload.value_or("null"));
  if (label == "main") quit();
}

void Shell::on_page_committed(ShellWindow& window) {
  // A new document: the old one's channels and subscriptions end with it.
  channels_->close_window(window.label);
  // Until the new document listens again, a close request finds no listener and the window closes
  // without asking.
  window.listened.clear();
}

void Shell::on_geometry(ShellWindow& window, bool moved, bool resized) {
  // Both events go to every listening window, not just the one that changed, which is why the
  // payload names it.
  if (moved) {
    Json payload = label_payload(window.label);
    payload["x"] = window.x;
    payload["y"] = window.y;
    deliver_event_all("shell:window:moved", json_text(payload, JsonLayout::Compact).value_or("null"));
  }
  if (resized) {
    Json payload = label_payload(window.label);
    payload["width"] = window.width;
    payload["height"] = window.height;
    deliver_event_all("shell:window:resized",
                      json_text(payload, JsonLayout::Compact).value_or("null"));
  }
}

void Shell::second_start() {
  ShellWindow* main = window("main");
  // The main window may not be open when the other copy calls; then there is nothing to raise.
  if (main == nullptr) return;
  unminimize(*main);
  focus(*main);
}

}  // namespace dubdesk
