/*
 * Connects one handler to the context's "download-started" signal, and that handler connects
 * another to the download's "decide-destination". The second opens a native save dialog and
 * returns before it is answered; the response then sets the destination or cancels the download.
 * The references to the dialog and the download taken for that gap are both dropped in the
 * response handler.
 */
#include "shell/downloads.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "shell/origin.hpp"

namespace dubdesk {
namespace {

void on_save_answer(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  gchar* path = response == GTK_RESPONSE_ACCEPT
                    ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                    : nullptr;
  if (path != nullptr) {
    // The dialog has asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, path);
    g_free(path);
  } else {
    webkit_download_cancel(download);
  }
  g_object_unref(download);
  g_object_unref(dialog);
}

// Answered later, from the dialog: the download waits until then.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string offered = uri != nullptr ? offered_file_name(uri) : std::string();
  const char* name = !offered.empty() ? offered.c_str() : suggested_name;
  if (name != nullptr) gtk_file_chooser_set_current_name(chooser, name);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_answer), g_object_ref(download));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // TRUE tells WebKit that this handler takes the decision, so no default destination is applied.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

std::string offered_file_name(std::string_view uri) {
  const auto hash = uri.find('#');
  // With no '#', substr(0, npos) tests the whole address. The npos check has to come before the
  // fragment is cut, because hash + 1 would wrap to 0 there.
  if (!is_page_blob(uri.substr(0, hash)) || hash == std::string_view::npos) return {};
  const std::string fragment(uri.substr(hash + 1));
  gchar* decoded = g_uri_unescape_string(fragment.c_str(), nullptr);
  // A malformed escape decodes to null; that and invalid UTF-8 both end as an empty name, for
  // which the dialog falls back to WebKit's suggestion.
  std::string name = decoded != nullptr && g_utf8_validate(decoded, -1, nullptr) ? decoded : "";
  g_free(decoded);
  // Cut after decoding, so that an encoded separator counts too: "blob:null/1#a%2Fb.mp4" decodes
  // to "a/b.mp4" and gives "b.mp4".
  if (const auto folder_end = name.find_last_of("/\\"); folder_end != std::string::npos) {
    name.erase(0, folder_end + 1);
  }
  // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and count as
  // control characters.
  const bool control = std::any_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return control || name == "." || name == ".." ? std::string() : name;
}

void answer_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace dubdesk
