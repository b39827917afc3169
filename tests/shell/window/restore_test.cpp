// The main window's size, position and maximized state across runs of the shell; the
// booth window is never part of it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/window_state.hpp"
#include "support/temp_folder.hpp"
#include "window/harness.hpp"

namespace dubdesk::testing {
namespace {

// Starts the shell on a temporary data folder, closes its main window, and starts it again to see
// what the next run makes of the saved geometry. A test's shells share the context and the data
// folder, and the state file in that folder carries the geometry from one run to the next. Moves,
// resizes and closes take effect only as events are handled, so the steps poll the event loop
// until the expected state appears before the next one relies on it.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_context(test_page_assets());
    ASSERT_TRUE(built);
    context_ = *built;
  }

  std::unique_ptr<Shell> start_shell() {
    auto shell = std::make_unique<Shell>(test_shell_options(context_, commands_, data_.path()));
    auto started = shell->start();
    EXPECT_TRUE(started) << started.error();
    EXPECT_TRUE(iterate_until([&] { return shell->window("main")->width > 0; }));
    return shell;
  }

  // Waits until the window system has the main window at this place.
  static ::testing::AssertionResult main_at(Shell& shell, int x, int y, int width, int height) {
    GtkWindow* main = shell.window("main")->window;
    int now[4] = {};
    if (iterate_until([&] {
          gtk_window_get_position(main, &now[0], &now[1]);
          gtk_window_get_size(main, &now[2], &now[3]);
          return now[0] == x && now[1] == y && now[2] == width && now[3] == height;
        }, std::chrono::seconds(10))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "at " << now[0] << "," << now[1] << " " << now[2] << "x" << now[3];
  }

  // Each shell is a local of its test, so it is destroyed before these members that it was built
  // from.
  AppContext context_;
  TestCommands commands_{false};
  TempFolder data_;
};

TEST_F(RestoreTest, TheMainWindowComesBackWhereItWasLeft) {
  const auto file = data_ / ".window-state.json";
  {
    auto shell = start_shell();
    ShellWindow* main = shell->window("main");
    // The configuration's size, centred on the 1600 × 1000 screen.
    EXPECT_TRUE(main_at(*shell, 0, 20, 1600, 960));
    // The booth gets a place and size of its own, 900,600 and 500 by 300, so saving it by mistake
    // would break the comparison with 100,80 and 1300 by 800 below.
    WindowOptions booth;
    booth.label = "booth";
    booth.width = 500;
    booth.height = 300;
    ASSERT_TRUE(shell->open_window(booth));
    gtk_window_move(shell->window("booth")->window, 900, 600);
    gtk_window_move(main->window, 100, 80);
    gtk_window_resize(main->window, 1300, 800);
    // Closing before the move and resize have arrived could save the older geometry, so the test
    // stops here if they do not.
    ASSERT_TRUE(main_at(*shell, 100, 80, 1300, 800));
    gtk_window_close(main->window);
    ASSERT_TRUE(iterate_until([&] { return shell->window("main") == nullptr; }));
  }
  EXPECT_EQ(load_window_state(file), (WindowGeometry{100, 80, 1300, 800, false}));

  {
    auto shell = start_shell();
    EXPECT_TRUE(main_at(*shell, 100, 80, 1300, 800));
    gtk_window_maximize(shell->window("main")->window);
    ASSERT_TRUE(iterate_until([&] { return shell->window("main")->maximized; }));
    // Events that trail the maximized flag get time to arrive; the saved size must still be 1300
    // by 800 and not that of the filled screen.
    iterate_for(std::chrono::milliseconds(300));
    gtk_window_close(shell->window("main")->window);
    ASSERT_TRUE(iterate_until([&] { return shell->window("main") == nullptr; }));
  }
  // Maximized, with the size and place it returns to when restored.
  EXPECT_EQ(load_window_state(file), (WindowGeometry{100, 80, 1300, 800, true}));

  {
    auto shell = start_shell();
    EXPECT_TRUE(iterate_until([&] { return shell->window("main")->maximized; }));
  }
}

TEST_F(RestoreTest, ASavedPlaceOffEveryMonitorIsNotTaken) {
  // On the 1600 by 1000 screen this place is outside, so only the size survives: (1600 - 1300) / 2
  // = 150 and (1000 - 800) / 2 = 100.
  ASSERT_TRUE(save_window_state(data_ / ".window-state.json",
                                WindowGeometry{5000, 4000, 1300, 800, false}));
  auto shell = start_shell();
  EXPECT_TRUE(main_at(*shell, 150, 100, 1300, 800));  // the saved size, centred
}

}  // namespace
}  // namespace dubdesk::testing
