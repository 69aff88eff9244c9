// The plain windows that pages open for themselves, one for each press of the user's.
#include "appshell/gtk/page_window.h"

#include <gtk/gtk.h>

#include "appshell/gtk/user_input.h"
#include "appshell/local_origin.h"

namespace albumeer::appshell::gtk {
namespace {

// The user's presses on the view up to the last window it opened: each press opens one.
constexpr char PRESSES_USED[] = "albumeer-presses-used-for-window";

constexpr int PAGE_WINDOW_WIDTH = 800;
constexpr int PAGE_WINDOW_HEIGHT = 600;

bool take_window_allowance(WebKitWebView* view) {
  const std::size_t presses = user_presses(view);
  if (presses == GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), PRESSES_USED))) return false;
  g_object_set_data(G_OBJECT(view), PRESSES_USED, GSIZE_TO_POINTER(presses));
  return true;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

void on_close(WebKitWebView* view, gpointer) {
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer) {
  // The program's own pages ask for no windows, and a window they opened would not be served
  // their origin.
  const char* uri = webkit_web_view_get_uri(opener);
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  if (scheme && LOCAL_SCHEME == scheme) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!address || !*address || !take_window_allowance(opener)) return nullptr;
  // Not a related view: that one would share its opener's content manager, whose page API
  // and message handler it would have. This one has an empty content manager of its own;
  // the page gets no handle on the window, which loads the address asked for.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener), "settings",
      webkit_web_view_get_settings(opener), "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  open_page_windows(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK's own default, 200 x 200, is too small for any page.
  gtk_window_set_default_size(GTK_WINDOW(window), PAGE_WINDOW_WIDTH, PAGE_WINDOW_HEIGHT);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title), window, GConnectFlags(0));
  webkit_web_view_load_uri(view, address);
  gtk_widget_show_all(window);
  return nullptr;
}

}  // namespace

void open_page_windows(WebKitWebView* view) {
  count_user_presses(view);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace albumeer::appshell::gtk
