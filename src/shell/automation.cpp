#include "shell/automation.hpp"

#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell/shell.hpp"

namespace dubdesk {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->web_view("main");
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell->context().product_name).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell);
}

}  // namespace

// The shell is handed no arguments; the kernel keeps the command line.
bool automation_requested() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = line.find('\0');  // after the program's own name
  while (start != std::string::npos && start + 1 < line.size()) {
    const std::size_t end = line.find('\0', start + 1);
    if (line.compare(start + 1, end - start - 1, "--automation") == 0) return true;
    start = end;
  }
  return false;
}

void enable_automation(Shell& shell, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace dubdesk
