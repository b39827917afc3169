// A file the page offers as a download: the shell asks where to save it, suggesting the
// page's name, and saves it even when the page revoked its blob meanwhile; a cancelled
// dialog cancels the download and writes nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.hpp"
#include "window/harness.hpp"

namespace dubdesk::testing {
namespace {

// How the downloads the page started ended ("finished" follows "failed" too).
struct Outcomes {
  // Counts each ending, good or bad, so a cancelled download raises both numbers by one.
  int ended = 0;
  int cancelled = 0;
};

// Listens on the context for new downloads and hooks the two ending signals onto each as it
// starts. It must therefore be called before the page offers its file. The outcomes pass through
// the signals as a bare pointer, so they have to exist for as long as downloads can end; the plus
// sign turns each lambda into the plain function pointer that GLib needs.
void watch_downloads(WebKitWebContext* context, Outcomes* outcomes) {
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                     g_signal_connect(download, "finished",
                                      G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                                        static_cast<Outcomes*>(data)->ended++;
                                      }),
                                      data);
                     g_signal_connect(
                         download, "failed",
                         G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                           // Other failures are left out of this count, so they show up as an
                           // ending without a cancellation.
                           if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                               WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                             static_cast<Outcomes*>(data)->cancelled++;
                           }
                         }),
                         data);
                   }),
                   outcomes);
}

// Builds a fresh blob on each run and clicks a temporary link to it. The name is given twice, in
// the download attribute and after the # of the address, where it does not affect which blob is
// found. The address is kept on window so that the test can revoke it later, and the returned
// string tells page_value that the script ran to its end.
constexpr const char* kOfferTake = R"js(
  (() => {
    const link = document.createElement("a");
    window.__offered = URL.createObjectURL(new Blob(["RIFF take bytes"], { type: "audio/wav" }));
    link.href = window.__offered + "#" + encodeURIComponent("p1-L1-0a1b2c3d.wav");
    link.download = "p1-L1-0a1b2c3d.wav";
    document.body.append(link);
    link.click();
    return "offered";
  })()
)js";

// Reads in binary so the bytes compare exactly; a file that cannot be opened gives an empty
// string, which fails the comparison.
std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Downloads, ThePageOffersAFileAndTheUserChoosesWhereOrCancels) {
  auto built = build_context(test_page_assets());
  ASSERT_TRUE(built);
  // The shell's options point at this copy, so it is declared before the shell and outlives it, as
  // do the commands and the data folder.
  const AppContext context = *built;
  TestCommands commands(/*run_page_checks=*/false);
  TempFolder data;
  Shell shell(test_shell_options(context, commands, data.path()));
  ASSERT_TRUE(shell.start());
  WebKitWebView* view = shell.web_view("main");
  ASSERT_NE(view, nullptr);
  // The script appends to document.body, so the page has to be loaded first.
  ASSERT_TRUE(iterate_until([&] { return page_value(view, "document.readyState") == "complete"; }));
  Outcomes outcomes;
  watch_downloads(webkit_web_view_get_context(view), &outcomes);

  const std::filesystem::path target = data / "saved" / "take.wav";
  std::filesystem::create_directories(target.parent_path());
  ASSERT_EQ(page_value(view, kOfferTake), "offered");
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(iterate_until([&] { return (dialog = visible_file_chooser()) != nullptr; }));
  gchar* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(suggested, "p1-L1-0a1b2c3d.wav");
  g_free(suggested);
  // The page lets go of its blob while the user still chooses; the download has it already.
  ASSERT_EQ(page_value(view, "URL.revokeObjectURL(window.__offered), 'revoked'"), "revoked");
  // Folder and name both differ from what was suggested, which proves that the user's choice
  // decides. The dialog applies the folder in its own time, hence the wait for the full path
  // before accepting.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), target.parent_path().c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "take.wav");
  ASSERT_TRUE(iterate_until([&] {
    gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const bool ready = file != nullptr && target.string() == file;
    g_free(file);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // The file is read only after the download has ended, when its bytes are written.
  ASSERT_TRUE(iterate_until([&] { return outcomes.ended == 1; }));
  EXPECT_EQ(outcomes.cancelled, 0);
  EXPECT_EQ(contents(target), "RIFF take bytes");

  ASSERT_EQ(page_value(view, kOfferTake), "offered");
  ASSERT_TRUE(iterate_until([&] { return (dialog = visible_file_chooser()) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // The counters run on from the first download, so the second ending makes two.
  ASSERT_TRUE(iterate_until([&] { return outcomes.ended == 2; }));
  EXPECT_EQ(outcomes.cancelled, 1);
  // The single entry is take.wav from the first round; a partial file from the cancelled one would
  // make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace dubdesk::testing
