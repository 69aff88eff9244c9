// The local origin's scheme: the views it serves, and its answers made off the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "appshell/app_shell_builder.h"

namespace albumeer::appshell::gtk {

class GtkAppShell;
class GtkWebWindow;

// The address a window opens: an external URL as it stands, a local path on the local origin.
std::string page_address(const WebviewUrl& url);

class LocalScheme {
 public:
  using Serve = decltype(AppShellSettings::serve_local);

  // `serve` answers the requests that the scheme lets through; empty, each is not found.
  LocalScheme(GtkAppShell& shell, const Serve& serve);
  LocalScheme(const LocalScheme&) = delete;
  LocalScheme& operator=(const LocalScheme&) = delete;

  // Registers the scheme on the context as secure, CORS-enabled and local.
  void register_on(WebKitWebContext* context);
  // The window's view is served the local origin from now on; no other view is.
  void serve(const std::shared_ptr<GtkWebWindow>& window);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  bool serves(WebKitWebView* view) const;
  void answer(WebKitURISchemeRequest* request);

  GtkAppShell& shell_;
  const Serve& serve_;
  std::vector<std::weak_ptr<GtkWebWindow>> served_;
};

}  // namespace albumeer::appshell::gtk
