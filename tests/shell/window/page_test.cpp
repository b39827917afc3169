// The real shell with the test page in real windows: commands in every reply form, raw
// bodies, events, channels, the booth window and its grants, navigation, the close guard.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "support/temp_folder.hpp"
#include "window/harness.hpp"

namespace dubdesk::testing {
namespace {

constexpr const char* kMediaBase = "http://127.0.0.1:4711/6b1d0c/";

// Keeps the context and the data folder that each test's shell refers to; as members they outlive
// a shell local to the test body.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_context(test_page_assets());
    ASSERT_TRUE(built);
    context_ = *built;
  }

  // Waits up to a minute for a window's page to publish its results. The view is looked up afresh
  // on each pass because the booth window does not exist until the main page has created it; until
  // then the lookup may give null.
  std::optional<Json> results_of(Shell& shell, const std::string& label) {
    std::optional<Json> results;
    iterate_until([&] {
      WebKitWebView* view = shell.web_view(label);
      if (view != nullptr) results = page_results(view);
      return results.has_value();
    }, std::chrono::seconds(60));
    return results;
  }

  AppContext context_;
  TempFolder data_;
};

TEST_F(PageTest, CommandsEventsChannelsAndTheBoothWindow) {
  TestCommands commands(/*run_page_checks=*/true);
  ShellOptions options = test_shell_options(context_, commands, data_.path());
  // The set-up needs the shell, yet has to be placed in the options before the shell is built. It
  // therefore captures this pointer by reference and finds it filled in when start() calls it; a
  // capture by value would have kept the null.
  Shell* shell_ptr = nullptr;
  options.setup = [&shell_ptr](AppHandle&) -> Status {
    shell_ptr->set_media_base(kMediaBase);
    return {};
  };
  Shell shell(std::move(options));
  shell_ptr = &shell;
  // The commands' own threads use the shell; on every way out they end before it goes.
  struct JoinFirst {
    TestCommands& commands;
    // Declared after the shell, this guard is destroyed before it, even when a failed assertion
    // leaves the test early.
    ~JoinFirst() { commands.join(); }
  } join_first{commands};
  auto started = shell.start();
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(*started, Shell::Started::Primary);

  const auto main = results_of(shell, "main");
  ASSERT_TRUE(main);
  const auto booth = results_of(shell, "booth");
  ASSERT_TRUE(booth);
  // Both windows draw their canvases on the CPU, never through GL from the page's thread.
  for (const char* label : {"main", "booth"}) {
    WebKitSettings* settings = webkit_web_view_get_settings(shell.web_view(label));
    EXPECT_FALSE(webkit_settings_get_enable_2d_canvas_acceleration(settings)) << label;
  }
  // Once the command threads have ended, no more of their events or messages are on the way while
  // the results are checked.
  commands.join();
  // A failure recorded by the page's own script is shown first; otherwise it would surface as a
  // puzzling missing key.
  ASSERT_FALSE(main->contains("failure")) << main->dump(2);
  ASSERT_FALSE(booth->contains("failure")) << booth->dump(2);

  const Json not_found = Json{{"err", "Command fonts not found"}};
  struct Expect {
    // Refers to the page's results instead of copying them; both documents outlive the table.
    const Json& results;
    std::string key;
    Json value;
  };
  // One row per result key, grouped by window. Two kinds of refusal are told apart: "not found"
  // for a command unknown to the handler or to the permissions, and "not allowed by ACL" for a
  // known one the window has no grant for. The raw row spells out the echoed headers,
  // x-project=my%20film; and x-line=L1;, followed by the body reversed. The big body is 129 * 1024
  // * 1024 + 5 = 135266309 bytes.
  const std::vector<Expect> expected = {
      {*main, "label", "main"},
      {*main, "platform", "linux"},
      {*main, "media_base", kMediaBase},
      {*main, "inline_script_ran", false},
      {*main, "inline_style", "123px"},
      {*main, "json_ok", Json{{"ok", {{"echo", {{"id", "p"}, {"n", {1, 2}}}}, {"label", "main"}}}}},
      {*main, "json_err_object",
       Json{{"err", {{"code", "request.invalid"}, {"params", {{"detail", "no such project"}}}}}}},
      {*main, "json_err_text",
       Json{{"err", "invalid args `id` for command `rename_project`: command rename_project "
                    "missing required key id"}}},
      {*main, "handler_unknown", not_found},
      {*main, "permission_unknown", Json{{"err", "Command no_such_command not found"}}},
      {*main, "granted_to_none", Json{{"err", "Command take_start not allowed by ACL"}}},
      {*main, "main_booth_send", Json{{"err", "Command booth_send not allowed by ACL"}}},
      {*main, "raw",
       Json::array({'x', '-', 'p', 'r', 'o', 'j', 'e', 'c', 't', '=', 'm', 'y', '%', '2', '0',
                    'f', 'i', 'l', 'm', ';', 'x', '-', 'l', 'i', 'n', 'e', '=', 'L', '1', ';',
                    250, 3, 2, 1})},
      {*main, "big_body", Json{{"ok", {{"size", 129 * 1024 * 1024 + 5}, {"last", 7}}}}},
      {*main, "job_reply", Json{{"ok", {{"note", "processed"}}}}},
      {*main, "jobs", Json::array({{{"kind", "process"}, {"stage", 0}},
                                   {{"kind", "process"}, {"stage", 1}},
                                   {{"kind", "process"}, {"stage", 2}}})},
      {*main, "audio_open", Json{{"ok", {{"epoch", 1}}}}},
      {*main, "blocks_in_order", true},
      {*main, "create_booth", Json{{"ok", {{"label", "booth"}}}}},
      {*main, "create_again",
       Json{{"err", "request.invalid {\"detail\":\"a window labelled booth is open\"}"}}},
      {*main, "booth_hello", Json{{"from", "booth"}}},
      {*main, "emit_to_booth", Json{{"ok", nullptr}}},
      {*main, "emit_shell_event",
       Json{{"err", "invalid args `event` for command `shell:event:emit_to`: the shell's own "
                    "events cannot be sent"}}},
      {*main, "windows", Json::array({"booth", "main"})},
      {*main, "monitor_keys",
       Json::array({"name", "x", "y", "width", "height", "workArea", "scale", "primary"})},
      {*main, "booth_size", Json{{"ok", {{"width", 640}, {"height", 400}}}}},
      {*main, "window_open", true},
      {*main, "still_here", "app://localhost/index.html"},
      {*booth, "label", "booth"},
      {*booth, "media_base", kMediaBase},
      {*booth, "booth_audio_open", Json{{"err", "Command audio_open not allowed by ACL"}}},
      {*booth, "booth_save_edit", Json{{"err", "Command save_edit not allowed by ACL"}}},
      {*booth, "booth_create",
       Json{{"err", "Command shell:webview:create_window not allowed by ACL"}}},
      {*booth, "booth_emit", Json{{"err", "Command shell:event:emit_to not allowed by ACL"}}},
      {*booth, "booth_window", Json{{"ok", {{"full", false}, {"maximized", false}}}}},
      {*booth, "scene", Json{{"project", "p1"}}},
  };
  for (const Expect& e : expected) {
    // The key is checked first because indexing a const Json requires it to exist; the dump then
    // shows what the page did report.
    ASSERT_TRUE(e.results.contains(e.key)) << e.key << " missing in " << e.results.dump(2);
    EXPECT_EQ(e.results[e.key], e.value) << e.key;
  }

  // Refused calls never reached the handler, and each call carries its window's label.
  for (const ReceivedCall& call : commands.calls()) {
    // From the booth only booth_send and booth_window may appear. Its refused audio_open would be
    // recorded here under the label booth if it had got through.
    EXPECT_FALSE(call.label == "booth" && call.name != "booth_send" && call.name != "booth_window")
        << call.name;
    EXPECT_NE(call.name, "take_start");
    if (call.name == "booth_send") {
      EXPECT_EQ(call.label, "booth");
    }
  }
  EXPECT_STREQ(webkit_web_view_get_uri(shell.web_view("main")), "app://localhost/index.html");

  // The close guard: the first close request is declined by the page, the second goes on.
  gtk_window_close(shell.window("main")->window);
  // The count is turned into a string because page_value gives no text for a number. Reaching 1
  // shows that the page was asked.
  ASSERT_TRUE(iterate_until([&] {
    return page_value(shell.web_view("main"), "String(window.closeAsked())") == "1";
  }));
  // Gives a close that wrongly went ahead time to take effect; checking at once could pass merely
  // because the window had not gone yet.
  iterate_for(std::chrono::milliseconds(300));
  ASSERT_NE(shell.window("main"), nullptr);
  gtk_window_close(shell.window("main")->window);
  // The lookup by label gives null once the window is gone, which is how the finished close is
  // recognised.
  EXPECT_TRUE(iterate_until([&] { return shell.window("main") == nullptr; }));
  // By the time the window has gone, its geometry must have been saved in the data folder.
  EXPECT_TRUE(std::filesystem::exists(data_ / ".window-state.json"));
}

// An error from the set-up has to come out of start() as text: a fixed opening, then the error's
// code and its parameters as JSON, so "no data folder" stays readable in the message.
TEST_F(PageTest, AFailedSetupStopsTheStart) {
  TestCommands commands(false);
  ShellOptions options = test_shell_options(context_, commands, data_.path());
  options.setup = [](AppHandle&) -> Status { return Unexpected(error_internal("no data folder")); };
  Shell shell(std::move(options));
  auto started = shell.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "the studio window failed to start: internal {\"detail\":\"no data folder\"}");
}

}  // namespace
}  // namespace dubdesk::testing
