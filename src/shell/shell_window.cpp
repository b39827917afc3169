#include "shell/shell_window.hpp"

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/csp.hpp"
#include "shell/origin.hpp"

namespace dubdesk {
namespace {

struct Signals {
  Shell* shell;
  ShellWindow* window;
};

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  return s->shell->on_close_request(*s->window) ? FALSE : TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  s->shell->on_destroyed(*s->window);
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  ShellWindow& window = *s->window;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  const bool moved = x != window.x || y != window.y;
  const bool resized = width != window.width || height != window.height;
  window.x = x;
  window.y = y;
  window.width = width;
  window.height = height;
  if (!window.maximized && !window.fullscreen && (moved || resized)) {
    window.before = window.normal;
    window.normal = WindowGeometry{x, y, width, height, false};
  }
  if (moved || resized) s->shell->on_geometry(window, moved, resized);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  ShellWindow& window = *static_cast<Signals*>(data)->window;
  const bool was_normal = !window.maximized && !window.fullscreen;
  window.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  window.minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (was_normal && (window.maximized || window.fullscreen)) window.normal = window.before;
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The page's own blobs are files it offers: saved, never shown in place of the page.
    WebKitURIResponse* response =
        webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    const char* uri = webkit_uri_response_get_uri(response);
    if (uri == nullptr || !is_page_blob(uri)) return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // New windows come only from the shell's own window creation, never from window.open.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && (navigation_allowed(uri) || is_page_blob(uri))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Until the page paints its first frame the web view draws nothing and the window's own
// background shows: it is the window's colour, not the theme's grey.
void paint_window_background(GtkWindow* window, const Rgba& colour) {
  const auto channel = [](double value) { return static_cast<int>(value * 255.0 + 0.5); };
  const std::string rule =
      fmt::format("window {{ background-color: rgba({}, {}, {}, {:.3f}); }}", channel(colour.red),
                  channel(colour.green), channel(colour.blue), colour.alpha);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) s->shell->on_page_committed(*s->window);
}

}  // namespace

std::unique_ptr<ShellWindow> create_shell_window(Shell& shell, WebKitWebContext* context,
                                                 const WindowOptions& options,
                                                 const std::string& page_script) {
  auto window = std::make_unique<ShellWindow>();
  window->label = options.label;
  window->normal = WindowGeometry{options.x.value_or(0), options.y.value_or(0), options.width,
                                  options.height, false};
  window->before = window->normal;

  window->scripts = webkit_user_content_manager_new();
  set_page_script(*window, page_script);

  // Under automation every window is one the driver can reach.
  const gboolean automated = webkit_web_context_is_automation_allowed(context);
  // The studio starts the film with its sound when a take begins, well after the key press
  // that asked for it, or on a key the booth window replays, which is no user gesture in
  // this window: the web view's default would refuse both as autoplay.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", window->scripts,
                                              "is-controlled-by-automation", automated,
                                              "website-policies", policies, nullptr));
  g_object_unref(policies);
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Canvases are drawn on the CPU. Through GL, the meters and time lines that the page
  // redraws while a take runs put the page's thread in the GL driver while the compositor's
  // thread shows the playing picture, and the software driver (no GPU, as in a virtual
  // machine) crashed the web process so during takes.
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  const GdkRGBA background{options.background.red, options.background.green,
                           options.background.blue, options.background.alpha};
  webkit_web_view_set_background_color(window->view, &background);

  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* gtk = window->window;
  gtk_window_set_title(gtk, options.title.c_str());
  paint_window_background(gtk, options.background);
  gtk_window_set_default_size(gtk, options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(gtk, options.resizable);
  gtk_window_set_decorated(gtk, options.decorations);
  gtk_window_set_focus_on_map(gtk, options.focus);
  if (options.x && options.y) {
    gtk_window_move(gtk, *options.x, *options.y);
  } else if (options.center) {
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  }
  if (options.dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(window->view));

  auto* signals = new Signals{&shell, window.get()};
  g_object_set_data_full(G_OBJECT(gtk), "dubdesk-signals", signals,
                         [](gpointer data) { delete static_cast<Signals*>(data); });
  g_signal_connect(gtk, "delete-event", G_CALLBACK(on_delete), signals);
  g_signal_connect(gtk, "destroy", G_CALLBACK(on_destroy), signals);
  g_signal_connect(gtk, "configure-event", G_CALLBACK(on_configure), signals);
  g_signal_connect(gtk, "window-state-event", G_CALLBACK(on_window_state), signals);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), signals);
  return window;
}

void set_page_script(ShellWindow& window, const std::string& script) {
  webkit_user_content_manager_remove_all_scripts(window.scripts);
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window.scripts, user_script);
  webkit_user_script_unref(user_script);
  window.page_script_hash = script_hash_source(script);
}

void show_shell_window(ShellWindow& window, const WindowOptions& options) {
  GtkWindow* gtk = window.window;
  gtk_widget_show(GTK_WIDGET(window.view));
  if (options.maximized) gtk_window_maximize(gtk);
  if (options.fullscreen) gtk_window_fullscreen(gtk);
  if (options.visible) gtk_widget_show(GTK_WIDGET(gtk));
}

std::uint32_t event_time(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk)
                                                  : GDK_CURRENT_TIME;
}

}  // namespace dubdesk
