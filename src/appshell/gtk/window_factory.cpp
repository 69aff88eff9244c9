// Builds the program's windows as their specs ask, with the handlers that report their events.
#include "appshell/gtk/window_factory.h"

#include <cmath>

#include "appshell/gtk/gtk_app_shell.h"
#include "appshell/gtk/page_window.h"
#include "appshell/gtk/window_signal.h"

namespace albumeer::appshell::gtk {
namespace {

// Returning TRUE stops GTK's default handler, so the window stays when deliver_close_request
// returns true; with no live window, FALSE lets GTK destroy it.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto window = live_window(data);
  if (!window) return FALSE;
  return window->shell().deliver_close_request(*window) ? TRUE : FALSE;
}

// A window already marked destroyed is filtered out by live_window, so it is never reported twice.
void on_destroy(GtkWidget*, gpointer data) {
  if (auto window = live_window(data)) window->shell().window_destroyed(*window);
}

// Only the iconified bit of the new state is kept; FALSE lets the event go on to other handlers.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (auto window = live_window(data)) {
    window->set_iconified((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
  return FALSE;
}

// Serves both focus-in-event and focus-out-event; event->in tells which.
gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  if (auto window = live_window(data)) {
    window->shell().deliver_event(
        *window, event->in ? WindowEventKind::focused : WindowEventKind::unfocused);
  }
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  if (auto window = live_window(data)) {
    // Each flag sends its own event, moved before resized; when both are false nothing is sent.
    const auto [moved, resized] =
        window->configure(event->x, event->y, event->width, event->height);
    if (moved) window->shell().deliver_event(*window, WindowEventKind::moved);
    if (resized) window->shell().deliver_event(*window, WindowEventKind::resized);
  }
  return FALSE;
}

void on_realize_without_maximize(GtkWidget* widget, gpointer resizable) {
  // GDK_FUNC_ALL with other bits set means: all but those.
  int functions = GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE;
  // E.g. a non-resizable window gets GDK_FUNC_ALL | MAXIMIZE | RESIZE, so the window manager
  // offers neither maximizing nor resizing.
  if (!GPOINTER_TO_INT(resizable)) functions |= GDK_FUNC_RESIZE;
  gdk_window_set_functions(gtk_widget_get_window(widget), GdkWMFunction(functions));
}

}  // namespace

WindowFactory::WindowFactory(GtkAppShell& shell, WebContext& web_context, PageBridge& page_bridge)
    : shell_(shell), web_context_(web_context), page_bridge_(page_bridge) {}

std::shared_ptr<GtkWebWindow> WindowFactory::build(const WebWindowSpec& spec) {
  // The window object is made first so the bridge and every signal handler can refer to it.
  auto window = std::make_shared<GtkWebWindow>(shell_, spec.label);

  WebKitWebView* web_view = web_context_.take_view();
  GtkWidget* view = GTK_WIDGET(web_view);
  page_bridge_.attach(web_view, window);
  open_page_windows(web_view);

  if (spec.user_agent) {
    webkit_settings_set_user_agent(webkit_web_view_get_settings(web_view),
                                   spec.user_agent->c_str());
  }

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, spec.title.c_str());
  // The label as the window role, so that window-manager tools can tell the windows apart.
  gtk_window_set_role(gtk_window, spec.label.c_str());
  gtk_container_add(GTK_CONTAINER(widget), view);
  // The container holds its own reference now, so dropping the one from take_view leaves the view
  // held by the window.
  g_object_unref(view);

  GdkGeometry geometry{};
  int hints = 0;
  if (spec.inner_size) {
    // Rounded to whole pixels, e.g. 800.5 x 600.4 gives 801 x 600.
    const int width = int(std::lround(spec.inner_size->width));
    const int height = int(std::lround(spec.inner_size->height));
    gtk_window_set_default_size(gtk_window, width, height);
    if (!spec.resizable) {
      // A non-resizable window would grow to the view's natural size; pin it.
      geometry.min_width = geometry.max_width = width;
      geometry.min_height = geometry.max_height = height;
      hints |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    }
  }
  if (!spec.resizable) gtk_window_set_resizable(gtk_window, FALSE);
  // A minimum size is used only for resizable windows; a fixed window has its size pinned above,
  // or no hints when it has no inner size.
  if (spec.min_inner_size && spec.resizable) {
    geometry.min_width = int(std::lround(spec.min_inner_size->width));
    geometry.min_height = int(std::lround(spec.min_inner_size->height));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GdkWindowHints(hints));
  if (spec.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (!spec.maximizable) {
    // The GDK window exists only after realize, so its functions are set there; the resizable flag
    // rides in the pointer as 0 or 1.
    g_signal_connect(widget, "realize", G_CALLBACK(on_realize_without_maximize),
                     GINT_TO_POINTER(spec.resizable ? 1 : 0));
  }

  // Each connection holds its own weak handle, freed with the connection, so a signal after the
  // window is gone does nothing.
  connect_window_signal(widget, "delete-event", on_delete_event, window);
  connect_window_signal(widget, "destroy", on_destroy, window);
  connect_window_signal(widget, "window-state-event", on_window_state, window);
  connect_window_signal(widget, "focus-in-event", on_focus_change, window);
  connect_window_signal(widget, "focus-out-event", on_focus_change, window);
  connect_window_signal(widget, "configure-event", on_configure, window);

  window->attach(gtk_window, web_view);
  return window;
}

}  // namespace albumeer::appshell::gtk
