/*
 * Gives the window tests their surroundings and their tools. An environment registered before main
 * brings up a private display and GTK once for the process; the tests then drive the GTK loop
 * themselves, waiting on conditions and asking pages for values. The command handler records what
 * reaches it, answers by command name, and starts threads for the commands that report over time.
 * Those threads use the shell's emitter and channels, so they must be joined before the shell is
 * destroyed.
 */
#include "window/harness.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/error.hpp"
#include "display/private_display.hpp"

namespace dubdesk::testing {
namespace {

class WindowEnvironment : public ::testing::Environment {
 public:
  // The order matters: GTK reads these variables as it starts and opens the display during
  // gtk_init_check, so the variables come first and the display must be ready before that call.
  void SetUp() override {
    // No session bus, no accessibility bus and no portal: the dialogs are GTK's own.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    display_ = std::make_unique<PrivateDisplay>();
    ASSERT_TRUE(display_->ready()) << display_->failure();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  // The display stays until the process ends (its server ends with the process): GTK and
  // the web processes still hold connections to it while the process exits.
  void TearDown() override { (void)display_.release(); }

 private:
  std::unique_ptr<PrivateDisplay> display_;
};

// The variable exists for its initialiser, which registers the environment before main runs;
// GoogleTest takes ownership of the object.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

}  // namespace

// The condition is tested before the deadline, so one that already holds succeeds even with no
// patience left. Iterations do not block, and the thread sleeps 5 ms only when GTK had nothing to
// do, which keeps the wait responsive without spinning.
bool iterate_until(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

void iterate_for(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  // The doubled patience lets the condition end the wait: for 300 ms it holds at 300, well before
  // the limit of 600.
  iterate_until([&] { return std::chrono::steady_clock::now() >= until; }, time * 2);
}

// Goes through GTK's toplevel windows; if several choosers are visible, the last in the list wins.
// Only the list is freed: the dialog still belongs to GTK, and the caller must not release it.
GtkFileChooserDialog* visible_file_chooser() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Starts the script and runs the GTK loop until its callback has answered, for at most ten
// seconds. Only string values come back as text; a number or undefined gives none, so callers wrap
// such values in String().
std::optional<std::string> page_value(WebKitWebView* view, const std::string& script) {
  // Shared with the callback: on a loaded machine the answer can come after this call has
  // stopped waiting, and must then land in memory that is still there.
  struct Answer {
    bool done = false;
    std::optional<std::string> text;
  };
  auto answer = std::make_shared<Answer>();
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The callback owns the heap-allocated shared pointer passed as its data; this holder
        // deletes it on the way out.
        const std::unique_ptr<std::shared_ptr<Answer>> holder(
            static_cast<std::shared_ptr<Answer>*>(data));
        Answer& answer = **holder;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // A script that throws yields null here. The answer is still marked done, so the caller
        // gets none at once instead of waiting out the ten seconds.
        if (value != nullptr) {
          if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            answer.text = text;
            g_free(text);
          }
          g_object_unref(value);
        }
        answer.done = true;
      },
      new std::shared_ptr<Answer>(answer));
  if (!iterate_until([&] { return answer->done; }, std::chrono::seconds(10))) return std::nullopt;
  return answer->text;
}

std::optional<Json> page_results(WebKitWebView* view) {
  auto text = page_value(view, "window.__done ? JSON.stringify(window.__results) : ''");
  if (!text || text->empty()) return std::nullopt;
  return Json::parse(*text);
}

// Answers a known command through its reply and returns nothing; an unknown one is handed back to
// the caller unanswered.
std::optional<Invocation> TestCommands::handle(AppHandle& app, Invocation call) {
  {
    // The call is noted before any branch can move it away. The lock ends with this block because
    // two branches below lock the same mutex, which is not recursive.
    std::lock_guard lock(mutex_);
    calls_.push_back({call.name, call.window_label, call.args, call.headers, call.body.size()});
  }
  const std::string& name = call.name;
  if (name == "user_presets") {
    call.reply->settle(Reply::ok(Json{{"run", run_page_checks_}}));
  } else if (name == "library_snapshot") {
    call.reply->settle(Reply::ok(Json{{"echo", call.args}, {"label", call.window_label}}));
  } else if (name == "open_project") {
    call.reply->settle(Reply::err(error_to_reply(error_invalid("no such project"))));
  } else if (name == "rename_project") {
    call.reply->settle(Reply::err(
        Json("invalid args `id` for command `rename_project`: command rename_project missing "
             "required key id")));
  } else if (name == "save_take") {
    // Echoes headers and body in one raw reply: each header as name=value; and then the body
    // backwards, so bytes 1, 2, 3, 250 return as 250, 3, 2, 1.
    std::string answer;
    for (const Header& header : call.headers) answer += header.name + "=" + header.value + ";";
    std::vector<std::uint8_t> bytes(answer.begin(), answer.end());
    bytes.insert(bytes.end(), call.body.rbegin(), call.body.rend());
    call.reply->settle(Reply::raw(std::move(bytes), "application/x-take"));
  } else if (name == "journal_append") {
    // An empty body reports 0 as its last byte, since back() needs at least one.
    call.reply->settle(Reply::ok(
        Json{{"size", call.body.size()}, {"last", call.body.empty() ? 0 : call.body.back()}}));
  } else if (name == "process_project") {
    // A job that reports from its own thread and answers when done.
    std::lock_guard lock(mutex_);
    threads_.emplace_back([&app, call = std::move(call)] {
      for (int stage = 0; stage < 3; ++stage) {
        app.emitter.emit_all("job", Json{{"kind", "process"}, {"stage", stage}});
      }
      call.reply->settle(Reply::ok(Json{{"note", "processed"}}));
    });
  } else if (name == "audio_open") {
    const auto blocks = call.args.find("blocks");
    std::shared_ptr<Channel> channel;
    if (blocks != call.args.end() && blocks->is_object() && blocks->contains("__channel__")) {
      // The lookup takes the calling window's label along with the id.
      channel = app.channels.find(call.window_label, (*blocks)["__channel__"].get<std::uint64_t>());
    }
    if (!channel) {
      call.reply->settle(Reply::err(Json("no channel")));
      return std::nullopt;
    }
    call.reply->settle(Reply::ok(Json{{"epoch", 1}}));
    std::lock_guard lock(mutex_);
    // The thread holds its own share of the channel, so the channel object lasts until the last of
    // the 300 messages. Each carries its counter as four bytes, by which the page can check the
    // order.
    threads_.emplace_back([channel] {
      for (std::uint32_t i = 0; i < 300; ++i) {
        std::byte message[4];
        std::memcpy(message, &i, sizeof i);
        channel->send(message);
      }
    });
  } else if (name == "booth_send") {
    app.emitter.emit_to("main", "booth:hello", Json{{"from", call.window_label}});
    call.reply->settle(Reply::ok(nullptr));
  } else if (name == "booth_window") {
    call.reply->settle(Reply::ok(Json{{"full", false}, {"maximized", false}}));
  } else {
    return call;
  }
  return std::nullopt;
}

void TestCommands::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Threads are taken out under the lock but joined without it, so a command arriving meanwhile
    // can still record itself. A second call finds the list empty and does nothing, which lets
    // tests join early and the destructor join again.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

std::vector<ReceivedCall> TestCommands::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Context and commands are held by address, not copied: both must outlive a shell made from these
// options.
ShellOptions test_shell_options(const AppContext& context, TestCommands& commands,
                                const std::filesystem::path& data_folder) {
  ShellOptions options;
  options.context = &context;
  options.handler = [&commands](AppHandle& app, Invocation call) {
    return commands.handle(app, std::move(call));
  };
  options.data_folder = data_folder;
  options.runtime_folder = data_folder / "run";
  return options;
}

}  // namespace dubdesk::testing
