#pragma once

#include <webkit2/webkit2.h>

namespace albumeer::appshell::gtk {

// Lets the view's page open new windows (a link with a target, window.open): one for each press
// of a button or a key on the view, each a plain window of its own, related to its opener,
// without the program's window settings and without the page API.
void open_page_windows(WebKitWebView* view);

}  // namespace albumeer::appshell::gtk
