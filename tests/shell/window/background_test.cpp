// What the main window shows before its page has painted anything: the configured
// background colour, never the theme's grey.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <optional>

#include "support/temp_folder.hpp"
#include "window/harness.hpp"

namespace dubdesk::testing {
namespace {

using Pixel = std::array<int, 3>;

// The colour on the screen at a point of the window.
std::optional<Pixel> screen_pixel(GtkWindow* window, int x, int y) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window)), x, y, 1, 1);
  if (shot == nullptr) return std::nullopt;
  const guchar* bytes = gdk_pixbuf_get_pixels(shot);
  const Pixel pixel{bytes[0], bytes[1], bytes[2]};
  g_object_unref(shot);
  return pixel;
}

TEST(WindowBackground, TheMainWindowShowsItsColourBeforeThePagePaints) {
  auto context = build_context(test_page_assets());
  ASSERT_TRUE(context);
  ASSERT_EQ(context->main_window.background, "#121110");
  TestCommands commands(false);
  TempFolder data;
  ShellOptions options = test_shell_options(*context, commands, data.path());
  Shell* shell = nullptr;
  std::vector<std::optional<Pixel>> seen;
  // The set-up runs with the window on screen and before any page starts to load.
  options.setup = [&](AppHandle&) -> Status {
    GtkWindow* main = shell->window("main")->window;
    EXPECT_TRUE(iterate_until([&] {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(main));
      return gdk != nullptr && gdk_window_is_viewable(gdk);
    }, std::chrono::seconds(10)));
    iterate_for(std::chrono::milliseconds(500));
    int width = 0, height = 0;
    gtk_window_get_size(main, &width, &height);
    for (const auto [x, y] : {std::pair{width / 2, height / 2}, std::pair{5, 5},
                              std::pair{width - 5, height - 5}}) {
      seen.push_back(screen_pixel(main, x, y));
    }
    return {};
  };
  Shell started_shell(std::move(options));
  shell = &started_shell;
  auto started = started_shell.start();
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& pixel : seen) {
    ASSERT_TRUE(pixel);
    EXPECT_EQ(*pixel, (Pixel{0x12, 0x11, 0x10}));
  }
}

}  // namespace
}  // namespace dubdesk::testing
