#include "appshell/gtk/page_window.h"

#include <gtk/gtk.h>

#include "appshell/local_origin.h"

namespace albumeer::appshell::gtk {
namespace {

// Set on a view by the user's press of a button or a key on it, taken by the one window that
// press opens: further windows asked for before the next press are refused.
constexpr char WINDOW_ALLOWED[] = "albumeer-window-allowed";

gboolean on_user_input(GtkWidget* view, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(view), WINDOW_ALLOWED, GINT_TO_POINTER(1));
  return FALSE;
}

bool take_window_allowance(WebKitWebView* view) {
  if (!g_object_get_data(G_OBJECT(view), WINDOW_ALLOWED)) return false;
  g_object_set_data(G_OBJECT(view), WINDOW_ALLOWED, nullptr);
  return true;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

void on_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) {
    gtk_widget_destroy(top);
    return;
  }
  // Closed before it was shown: the view is still the one handed to WebKit.
  g_object_ref_sink(view);
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

void on_ready_to_show(WebKitWebView* view, gpointer) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title), window, GConnectFlags(0));
  on_title(view, nullptr, window);
  gtk_widget_show_all(window);
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction*, gpointer) {
  // The program's own pages ask for no windows, and a window they opened would not be served
  // their origin.
  const char* uri = webkit_web_view_get_uri(opener);
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  if (scheme && LOCAL_SCHEME == scheme) return nullptr;
  if (!take_window_allowance(opener)) return nullptr;
  // A content manager of its own, empty: the window has neither the page API nor a way to
  // post to the program.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                            "settings", webkit_web_view_get_settings(opener),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  open_page_windows(WEBKIT_WEB_VIEW(view));
  return view;
}

}  // namespace

void open_page_windows(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace albumeer::appshell::gtk
