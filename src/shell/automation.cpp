/*
 * Detects the automation switch, clears the inspector variables, and connects two signals in a
 * chain: when a session starts on the web context, it is given the product's name and its own
 * handler for view requests.
 */
#include "shell/automation.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string_view>

#include "shell/shell.hpp"

namespace dubdesk {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The driver's request for a new view is answered with the existing main view; none is created.
  return static_cast<Shell*>(data)->web_view("main");
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell->context().product_name).c_str());
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference, so the one from the constructor is dropped here.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell);
}

}  // namespace

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") return true;
  }
  return false;
}

void clear_remote_inspector_environment() {
  for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) {
    ::unsetenv(name);
  }
}

void enable_automation(Shell& shell, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The shell is passed as a bare pointer and must outlive these signals.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace dubdesk
