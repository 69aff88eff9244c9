// Builds the program's windows as their specs ask, with the handlers that report their events.
#pragma once

#include <memory>

#include "appshell/gtk/gtk_web_window.h"
#include "appshell/gtk/page_bridge.h"
#include "appshell/gtk/web_context.h"
#include "appshell/web_window_builder.h"

namespace albumeer::appshell::gtk {

// Main thread only.
class WindowFactory {
 public:
  WindowFactory(GtkAppShell& shell, WebContext& web_context, PageBridge& page_bridge);
  WindowFactory(const WindowFactory&) = delete;
  WindowFactory& operator=(const WindowFactory&) = delete;

  // A GTK window around a web view with the page API, neither navigating nor shown yet.
  std::shared_ptr<GtkWebWindow> build(const WebWindowSpec& spec);

 private:
  GtkAppShell& shell_;
  WebContext& web_context_;
  PageBridge& page_bridge_;
};

}  // namespace albumeer::appshell::gtk
