// How a window's signal handlers hold their window: weakly, so a late signal does nothing.
#pragma once

#include <glib-object.h>

#include <memory>

#include "appshell/gtk/gtk_web_window.h"

namespace albumeer::appshell::gtk {

// Connects `callback` with a weak handle on the window as its data.
template <typename Callback>
void connect_window_signal(gpointer instance, const char* signal, Callback callback,
                           const std::shared_ptr<GtkWebWindow>& window) {
  using Handle = std::weak_ptr<GtkWebWindow>;
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new Handle(window),
      [](gpointer data, GClosure*) { delete static_cast<Handle*>(data); }, GConnectFlags(0));
}

// The handler's window, unless it went away or was destroyed.
inline std::shared_ptr<GtkWebWindow> live_window(gpointer data) {
  auto window = static_cast<std::weak_ptr<GtkWebWindow>*>(data)->lock();
  return window && !window->destroyed() ? window : nullptr;
}

}  // namespace albumeer::appshell::gtk
