/*
 * Shows native file choosers on the GTK thread for callers on other threads. The four public
 * methods differ only in the kind they pass to one shared routine, which builds the dialog, shows
 * it and waits until the response handler delivers the chosen paths. An empty list stands for no
 * choice, and the single-path methods turn it into an empty optional.
 */
#include "shell/dialogs_gtk.hpp"

#include <gtk/gtk.h>

#include <cctype>

#include "shell/shell.hpp"

namespace dubdesk {
namespace {

using Paths = std::vector<std::filesystem::path>;

// "*.[mM][pP]4": GTK's patterns are case-sensitive, extensions here are not.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

Paths chosen_paths(GtkFileChooser* chooser) {
  Paths paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    // Null for a file without a local path, such as some remote locations; those are left out of
    // the answer.
    if (gchar* path = g_file_get_path(G_FILE(item->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  // The caller owns both the list and the file objects in it, so both are released.
  g_slist_free_full(files, g_object_unref);
  return paths;
}

}  // namespace

std::vector<std::filesystem::path> ShellDialogs::run(Kind kind, const DialogRequest& request) {
  // The request is captured by value, so the closure does not depend on the caller's reference
  // when it runs on the other thread.
  auto answer = main_thread_->call_async<Paths>([this, kind, request](
                                                    std::function<void(Paths)> done) {
    const GtkFileChooserAction action = kind == Kind::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                        : kind == Kind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                             : GTK_FILE_CHOOSER_ACTION_OPEN;
    ShellWindow* main = shell_.window("main");
    // Without a main window the dialog has no parent. The null labels select GTK's default button
    // texts.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title.c_str(), main != nullptr ? main->window : nullptr, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Only this kind can return more than one path.
    gtk_file_chooser_set_select_multiple(chooser, kind == Kind::OpenMany);
    if (kind == Kind::Save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request.suggested_name.empty()) {
        gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
      }
    }
    if (request.start_folder) {
      gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
    }
    for (const FileFilter& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
      }
      // The chooser takes over the new filter's floating reference, so it is not released here.
      gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    // On the heap because this closure returns as soon as the dialog is shown, while the answer
    // comes later from the main loop.
    auto* pending = new std::function<void(Paths)>(std::move(done));
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                       // Any response but acceptance, closing the dialog included, still calls the
                       // function with an empty list, since the waiting caller needs an answer.
                       auto* finish = static_cast<std::function<void(Paths)>*>(data);
                       (*finish)(response == GTK_RESPONSE_ACCEPT
                                     ? chosen_paths(GTK_FILE_CHOOSER(native))
                                     : Paths{});
                       delete finish;
                       // Drops the reference from the dialog's creation, which has kept it alive
                       // since the closure returned.
                       g_object_unref(native);
                     }),
                     pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  // No answer at all reads the same as a cancelled dialog.
  return answer.value_or(Paths{});
}

std::optional<std::filesystem::path> ShellDialogs::pick_file(const DialogRequest& request) {
  Paths paths = run(Kind::Open, request);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::vector<std::filesystem::path> ShellDialogs::pick_files(const DialogRequest& request) {
  return run(Kind::OpenMany, request);
}

std::optional<std::filesystem::path> ShellDialogs::pick_folder(const DialogRequest& request) {
  Paths paths = run(Kind::Folder, request);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::optional<std::filesystem::path> ShellDialogs::save_file(const DialogRequest& request) {
  Paths paths = run(Kind::Save, request);
  // Empty after a cancel, when front() would be undefined.
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

}  // namespace dubdesk
