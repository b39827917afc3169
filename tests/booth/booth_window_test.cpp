// The booth window's frame command over the shell's window double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "booth/commands.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk::testing {
namespace {

// The steps share one harness, so each starts from the window state the one before left:
// toggleMaximize sends maximize first and unmaximize the second time, while fullscreen sent twice
// stays full.
TEST(BoothWindow, OperatesTheCallingBoothWindowAndAnswersItsStateAfterwards) {
  InvokeHarness harness;
  struct Step {
    std::string op;
    std::string reply;
    std::vector<std::string> calls;  // new calls on the window double
  };
  const std::string normal = R"({"ok":{"full":false,"maximized":false}})";
  // The last fullscreen leaves the window full just before close, so a reply of full false there
  // cannot come from the window's state. Asking for the state records no call.
  const Step steps[] = {
      {"state", normal, {}},
      {"toggleMaximize", R"({"ok":{"full":false,"maximized":true}})", {"maximize booth"}},
      {"toggleMaximize", normal, {"unmaximize booth"}},
      {"fullscreen", R"({"ok":{"full":true,"maximized":false}})", {"fullscreen booth"}},
      {"fullscreen", R"({"ok":{"full":true,"maximized":false}})", {"fullscreen booth"}},
      {"windowed", normal, {"windowed booth"}},
      {"windowed", normal, {"windowed booth"}},
      {"minimize", normal, {"minimize booth"}},
      {"drag", normal, {"drag booth"}},
      {"fullscreen", R"({"ok":{"full":true,"maximized":false}})", {"fullscreen booth"}},
      // A close request answers both flags false without reading them.
      {"close", normal, {"close-request booth"}},
  };
  // calls() returns the whole history; seen marks where the previous step ended, so the slice
  // holds this step's calls.
  std::size_t seen = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.op);
    EXPECT_EQ(reply_json(harness.invoke("booth_window", Json{{"op", step.op}}, "booth")),
              parse(step.reply));
    const auto calls = harness.windows.calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + seen, calls.end()), step.calls);
    seen = calls.size();
  }
}

TEST(BoothWindow, RefusesOtherWindowsBadOperationsAndReportsShellFailures) {
  // This table is called through call_entry, whose answer tells refused arguments ("refused") from
  // an error of the command itself ("err").
  CommandTable table;
  install_booth(table);
  InvokeHarness harness;
  struct Case {
    std::string label;
    Json args;
    std::string reply;
  };
  const std::string only = R"({"err":{"code":"request.invalid","params":{"detail":"booth window only"}}})";
  // Arguments are decoded before the window is checked: main with op 3 hears about the type, not
  // about the window.
  const Case cases[] = {
      {"main", Json{{"op", "state"}}, only},
      {"Booth", Json{{"op", "state"}}, only},
      {"booth2", Json{{"op", "minimize"}}, only},
      {"booth", Json{{"op", "maximize"}},
       R"({"refused":"invalid args `op` for command `booth_window`: unknown variant `maximize`"})"},
      {"booth", Json{{"op", "Minimize"}},
       R"({"refused":"invalid args `op` for command `booth_window`: unknown variant `Minimize`"})"},
      {"main", Json{{"op", 3}},
       R"({"refused":"invalid args `op` for command `booth_window`: expected a string, found the number 3"})"},
      {"booth", Json::object(),
       R"({"refused":"invalid args `op` for command `booth_window`: command booth_window missing required key op"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.args.dump());
    EXPECT_EQ(call_entry(table, harness.app(), "booth_window", c.args, c.label), parse(c.reply));
  }
  // None of the refused calls may have reached a window.
  EXPECT_TRUE(harness.windows.calls().empty());

  // From here the window double fails, and its text must come back as the detail of an internal
  // error, for state as well as for the operations.
  harness.windows.fail_frames("the window is gone");
  for (const char* op : {"state", "toggleMaximize", "close", "drag"}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(reply_json(harness.invoke("booth_window", Json{{"op", op}}, "booth")),
              parse(R"({"err":{"code":"internal","params":{"detail":"the window is gone"}}})"));
  }
}

}  // namespace
}  // namespace dubdesk::testing
