// The user's presses on a view, counted for what a page may start only on the user's request.
#include "appshell/gtk/user_input.h"

namespace albumeer::appshell::gtk {
namespace {

constexpr char PRESSES[] = "albumeer-user-presses";

gboolean on_press(GtkWidget* view, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(view), PRESSES,
                    GSIZE_TO_POINTER(user_presses(WEBKIT_WEB_VIEW(view)) + 1));
  return FALSE;
}

}  // namespace

void count_user_presses(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_press), nullptr);
}

std::size_t user_presses(WebKitWebView* view) {
  return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), PRESSES));
}

}  // namespace albumeer::appshell::gtk
