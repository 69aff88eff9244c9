// The web views' context (profile, local scheme, downloads) and the spare view made at start.
#pragma once

#include <webkit2/webkit2.h>

#include "appshell/app_shell_builder.h"
#include "appshell/gtk/local_scheme.h"

namespace albumeer::appshell::gtk {

// Main thread only. The context is made with the first view.
class WebContext {
 public:
  // Reads the settings' data directory and expected origin.
  WebContext(const AppShellSettings& settings, LocalScheme& local_scheme);
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  // A view with a content manager of its own, so a message tells which view sent it; the
  // spare view while there is one. The caller holds its one reference.
  WebKitWebView* take_view();
  // Makes the spare view, whose web process is already running when the first window built
  // afterwards takes it instead of waiting for a process of its own.
  void prepare_spare_view();

 private:
  WebKitWebContext* context();
  WebKitWebView* new_view();
  void drop_spare_view();

  const AppShellSettings& settings_;
  LocalScheme& local_scheme_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* spare_view_ = nullptr;
};

}  // namespace albumeer::appshell::gtk
