// Downloads' save dialogs: one at a time, and none again for a page until the user presses.
#include "appshell/gtk/download_prompt.h"

#include <gtk/gtk.h>

#include <string>

#include "appshell/download_name.h"
#include "appshell/gtk/user_input.h"

namespace albumeer::appshell::gtk {
namespace {

// The one save dialog that may be open, for the whole program (main thread only).
bool dialog_open = false;

// Set on a view whose last dialog the user dismissed: the user's presses then, plus one. Its
// next download waits for another press.
constexpr char PRESSES_AT_DISMISSAL[] = "albumeer-presses-at-dismissal";

bool waits_for_press(WebKitWebView* view) {
  const std::size_t at = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), PRESSES_AT_DISMISSAL));
  return at != 0 && user_presses(view) + 1 == at;
}

const char* download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  return g_get_home_dir();
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void on_dialog_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  char* path = nullptr;
  if (response == GTK_RESPONSE_ACCEPT)
    path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  char* uri = path ? g_filename_to_uri(path, nullptr, nullptr) : nullptr;
  if (uri) {
    // The dialog has asked before it let an existing file be chosen; anything else that
    // exists there is kept.
    webkit_download_set_allow_overwrite(download, g_file_test(path, G_FILE_TEST_EXISTS));
    webkit_download_set_destination(download, uri);
  } else {
    if (WebKitWebView* view = webkit_download_get_web_view(download)) {
      g_object_set_data(G_OBJECT(view), PRESSES_AT_DISMISSAL,
                        GSIZE_TO_POINTER(user_presses(view) + 1));
    }
    webkit_download_cancel(download);
  }
  dialog_open = false;
  g_free(uri);
  g_free(path);
  g_object_unref(download);
  g_object_unref(dialog);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  // Refused without a dialog: one while another dialog is open, and a page's download after
  // the user dismissed its last dialog until the user presses a button or key on the page.
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (dialog_open || (view && waits_for_press(view))) {
    webkit_download_cancel(download);
    return TRUE;
  }
  dialog_open = true;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, window_of(download), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, download_folder());
  gtk_file_chooser_set_current_name(chooser,
                                    plain_download_name(suggested ? suggested : "").c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // The destination follows once the user has answered.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void prompt_for_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace albumeer::appshell::gtk
