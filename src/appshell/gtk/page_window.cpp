#include "appshell/gtk/page_window.h"

#include <gtk/gtk.h>

#include "appshell/local_origin.h"

namespace albumeer::appshell::gtk {
namespace {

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
  // A related view shares its opener's content manager, so its calls reach the bridge as its
  // opener's: a page of the program's own origin opens no window.
  const char* uri = webkit_web_view_get_uri(opener);
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  if (scheme && LOCAL_SCHEME == scheme) return nullptr;
  GtkWidget* view = webkit_web_view_new_with_related_view(opener);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  open_page_windows(WEBKIT_WEB_VIEW(view));
  return view;
}

}  // namespace

void open_page_windows(WebKitWebView* view) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace albumeer::appshell::gtk
