#pragma once
// Running the real shell in tests: a private display with a window manager for the test
// process, the GTK main context driven by the test, the test page's results, and a command
// handler whose commands answer the page in every form a reply can take.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/command/app_handle.hpp"
#include "core/command/invocation.hpp"
#include "shell/assets.hpp"
#include "shell/shell.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkFileChooserDialog GtkFileChooserDialog;

namespace dubdesk {

const AssetTable& test_page_assets();

namespace testing {

// Runs the GTK main context until the condition holds; false after the patience.
bool iterate_until(const std::function<bool()>& condition,
                   std::chrono::milliseconds patience = std::chrono::seconds(30));
void iterate_for(std::chrono::milliseconds time);

// The file chooser dialog on screen, when one is.
GtkFileChooserDialog* visible_file_chooser();

// The page's window.__results once window.__done is set; none before.
std::optional<Json> page_results(WebKitWebView* view);
// Evaluates a script in the page and gives its value as text.
std::optional<std::string> page_value(WebKitWebView* view, const std::string& script);

struct ReceivedCall {
  std::string name;
  std::string label;
  Json args;
  std::vector<Header> headers;
  std::size_t body_size = 0;
};

class TestCommands {
 public:
  explicit TestCommands(bool run_page_checks) : run_page_checks_(run_page_checks) {}
  ~TestCommands() { join(); }

  std::optional<Invocation> handle(AppHandle& app, Invocation call);
  void join();
  std::vector<ReceivedCall> calls();

 private:
  bool run_page_checks_;
  std::mutex mutex_;
  std::vector<ReceivedCall> calls_;
  std::vector<std::thread> threads_;
};

ShellOptions test_shell_options(const AppContext& context, TestCommands& commands,
                                const std::filesystem::path& data_folder);

}  // namespace testing
}  // namespace dubdesk
