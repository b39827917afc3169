// The file pickers: asked from a command's thread, answered in GTK's own dialog while the
// GTK thread goes on.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>

#include "support/temp_folder.hpp"
#include "window/harness.hpp"

namespace dubdesk::testing {
namespace {

// Starts a shell for each test and plays both sides of a dialog: a worker thread asks as a command
// would, while the test thread runs the GTK loop and answers as the user would.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_context(test_page_assets());
    ASSERT_TRUE(built);
    context_ = *built;
    // The options keep a pointer to context_ and a reference to commands_, so both must outlive
    // the shell; being declared before shell_, they are destroyed after it.
    shell_ = std::make_unique<Shell>(test_shell_options(context_, commands_, data_.path()));
    ASSERT_TRUE(shell_->start());
    data_.write(data_ / "films" / "film.mp4", "not really a film");
  }

  // Runs the request on another thread and answers the dialog that appears.
  template <class T>
  T answer(std::function<T(Dialogs&)> ask, const std::function<void(GtkFileChooserDialog*)>& respond) {
    // The launch policy matters: a deferred call would wait for get() and run on this thread, so
    // no dialog would appear while the loop below looks for one.
    auto pending = std::async(std::launch::async, [&] { return ask(shell_->app().dialogs); });
    GtkFileChooserDialog* dialog = nullptr;
    EXPECT_TRUE(iterate_until([&] { return (dialog = visible_file_chooser()) != nullptr; }));
    if (dialog != nullptr) respond(dialog);
    // Polls with a zero wait and keeps the GTK loop turning, because the answer has to travel
    // through that loop before the worker can return. Blocking on the future here would stop the
    // loop.
    EXPECT_TRUE(iterate_until([&] {
      return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    return pending.get();
  }

  AppContext context_;
  TestCommands commands_{false};
  TempFolder data_;
  std::unique_ptr<Shell> shell_;
};

TEST_F(DialogsTest, APickedFileComesBackAndACancelGivesNone) {
  DialogRequest request;
  request.title = "Video to dub";
  // The filter has a display name and a list of extensions without dots; film.mp4 passes it.
  request.filters = {{"mp4, mov", {"mp4", "mov"}}};
  request.start_folder = data_ / "films";
  std::string title;
  const auto picked = answer<std::optional<std::filesystem::path>>(
      [&](Dialogs& dialogs) { return dialogs.pick_file(request); },
      [&](GtkFileChooserDialog* dialog) {
        title = gtk_window_get_title(GTK_WINDOW(dialog));
        const std::string film = (data_ / "films" / "film.mp4").string();
        gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), film.c_str());
        // The folder loads in the background; the dialog takes an answer once it shows the file.
        ASSERT_TRUE(iterate_until([&] {
          // GTK hands out a newly allocated string, or null while nothing is selected, so it is
          // compared and then freed on each pass.
          gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
          const bool shown = selected != nullptr && film == selected;
          g_free(selected);
          return shown;
        }));
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      });
  EXPECT_EQ(title, "Video to dub");
  EXPECT_EQ(picked, data_ / "films" / "film.mp4");

  // The same request is used again, so the answer alone makes the difference between a path and
  // none.
  const auto cancelled = answer<std::optional<std::filesystem::path>>(
      [&](Dialogs& dialogs) { return dialogs.pick_file(request); },
      [](GtkFileChooserDialog* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(cancelled, std::nullopt);
}

TEST_F(DialogsTest, ASaveDialogSuggestsTheName) {
  DialogRequest request;
  request.title = "Save the mix";
  request.suggested_name = "mix.wav";
  request.start_folder = data_.path();
  std::string suggested;
  const auto chosen = answer<std::optional<std::filesystem::path>>(
      [&](Dialogs& dialogs) { return dialogs.save_file(request); },
      [&](GtkFileChooserDialog* dialog) {
        gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        // The name may be null, which a std::string must not be assigned from.
        suggested = name != nullptr ? name : "";
        g_free(name);
        const std::string target = (data_ / "mix.wav").string();
        // The full path is the folder plus the suggested name, so it matches once the dialog has
        // settled in the start folder. The file need not exist yet.
        ASSERT_TRUE(iterate_until([&] {
          gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
          const bool ready = file != nullptr && target == file;
          g_free(file);
          return ready;
        }));
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      });
  EXPECT_EQ(suggested, "mix.wav");
  EXPECT_EQ(chosen, data_ / "mix.wav");
}

}  // namespace
}  // namespace dubdesk::testing
