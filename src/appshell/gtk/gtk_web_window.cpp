// One window of the program: its GTK window and web view, worked on from any thread.
#include "appshell/gtk/gtk_web_window.h"

#include <gdk/gdkx.h>

#include "appshell/gtk/gtk_app_shell.h"

namespace albumeer::appshell::gtk {
namespace {

// The time of the user's request: the event being handled, else the X server's clock. Without
// one, GTK sends the time of the user's last input to the program, which window managers that
// prevent focus stealing refuse when another window was used since (a tray click arrives over
// D-Bus, without an input event).
guint32 user_time(GtkWindow* window) {
  if (const guint32 now = gtk_get_current_event_time(); now != GDK_CURRENT_TIME) return now;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
  return GDK_CURRENT_TIME;
}

// The longest a window waits for its navigation to start before it is shown.
constexpr guint PENDING_SHOW_MS = 200;

void on_pending_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer window) {
  static_cast<GtkWebWindow*>(window)->show_pending();
}

gboolean on_pending_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer window) {
  static_cast<GtkWebWindow*>(window)->show_pending();
  return FALSE;
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkAppShell& shell, std::string label)
    : shell_(shell), label_(std::move(label)) {}

GtkWebWindow::~GtkWebWindow() { cancel_pending_show(); }

void GtkWebWindow::attach(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
}

void GtkWebWindow::show_when_navigating(bool focus) {
  cancel_pending_show();
  pending_focus_ = focus;
  pending_changed_ =
      g_signal_connect(view_, "load-changed", G_CALLBACK(on_pending_load_changed), this);
  pending_failed_ =
      g_signal_connect(view_, "load-failed", G_CALLBACK(on_pending_load_failed), this);
  pending_timeout_ = g_timeout_add(
      PENDING_SHOW_MS,
      [](gpointer window) {
        auto* self = static_cast<GtkWebWindow*>(window);
        self->pending_timeout_ = 0;  // removed by returning G_SOURCE_REMOVE
        self->show_pending();
        return gboolean(G_SOURCE_REMOVE);
      },
      this);
}

void GtkWebWindow::show_pending() {
  if (!pending_changed_) return;
  const bool focus = pending_focus_;
  cancel_pending_show();
  gtk_widget_show(GTK_WIDGET(window_));
  if (focus) gtk_window_present(window_);
}

void GtkWebWindow::cancel_pending_show() {
  if (!pending_changed_) return;
  g_signal_handler_disconnect(view_, std::exchange(pending_changed_, 0));
  g_signal_handler_disconnect(view_, std::exchange(pending_failed_, 0));
  if (pending_timeout_) g_source_remove(std::exchange(pending_timeout_, 0));
}

void GtkWebWindow::mark_destroyed() {
  cancel_pending_show();
  destroyed_ = true;
  window_ = nullptr;
  view_ = nullptr;
}

WindowResult GtkWebWindow::on_main(std::function<void(GtkWebWindow&)> operation) {
  if (shell_.on_main_thread() && destroyed_) {
    return std::unexpected("window " + label_ + " is closed");
  }
  auto operate = [self = shared_from_this(), operation = std::move(operation)] {
    if (!self->destroyed_) operation(*self);
  };
  if (!shell_.run_on_main(std::move(operate))) return std::unexpected("the event loop is closed");
  return {};
}

WindowResult GtkWebWindow::show() {
  return on_main([](GtkWebWindow& self) {
    self.shell_.show_pending_windows();
    gtk_widget_show(GTK_WIDGET(self.window_));
  });
}

WindowResult GtkWebWindow::hide() {
  return on_main([](GtkWebWindow& self) {
    self.cancel_pending_show();
    gtk_widget_hide(GTK_WIDGET(self.window_));
  });
}

WindowResult GtkWebWindow::unminimize() {
  return on_main([](GtkWebWindow& self) {
    self.shell_.show_pending_windows();
    gtk_window_deiconify(self.window_);
    // Restored as far as the program goes; the window manager's state event comes later.
    self.iconified_ = false;
  });
}

WindowResult GtkWebWindow::set_focus() {
  return on_main([](GtkWebWindow& self) {
    self.shell_.show_pending_windows();
    if (!gtk_widget_get_visible(GTK_WIDGET(self.window_)) || self.iconified_) return;
    if (gtk_window_is_active(self.window_)) return;
    gtk_window_present_with_time(self.window_, user_time(self.window_));
  });
}

WindowResult GtkWebWindow::center() {
  return on_main([](GtkWebWindow& self) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(self.window_));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(self.window_));
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(self.window_, &width, &height);
    gtk_window_move(self.window_, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
  });
}

WindowResult GtkWebWindow::run_script(std::string script) {
  return on_main([script = std::move(script)](GtkWebWindow& self) {
    webkit_web_view_evaluate_javascript(self.view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

}  // namespace albumeer::appshell::gtk
