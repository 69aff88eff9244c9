// The page API of the program's windows: its scripts, the page's calls and their replies.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "appshell/app_shell_builder.h"

namespace albumeer::appshell::gtk {

class GtkAppShell;
class GtkWebWindow;

// Main thread only.
class PageBridge {
 public:
  // Every call passes `gate` (when there is one) on its way to `dispatch`.
  PageBridge(GtkAppShell& shell, const CommandGate& gate, CommandDispatch dispatch);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Gives the view's top frame the page API, whose calls come as the window's.
  void attach(WebKitWebView* view, const std::shared_ptr<GtkWebWindow>& window);
  // A call of the window's page, answered through `reply`.
  void receive(GtkWebWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);

 private:
  GtkAppShell& shell_;
  const CommandGate& gate_;
  CommandDispatch dispatch_;
  std::string invoke_key_;
};

}  // namespace albumeer::appshell::gtk
