#pragma once

#include <webkit2/webkit2.h>

namespace albumeer::appshell::gtk {

// Lets the view's page open new windows (a link with a target, window.open): each is a plain
// window of its own, related to its opener, without the program's window settings.
void open_page_windows(WebKitWebView* view);

}  // namespace albumeer::appshell::gtk
